/*
 * Turns the arguments of `serve` into an Options value, or throws std::invalid_argument with text
 * fit to show the user. ParseOptions walks the arguments once, splits each option into name and
 * value, and hands numbers to Number and the address to SetListen. Checks that involve the
 * finished values come after the loop, so the order of the options does not matter.
 */
#include "serve/options.hpp"

#include <charconv>
#include <stdexcept>

namespace kestrane::serve {

namespace {

// The digits must fill the whole text: "12x" stops before the end and is refused, as are an empty
// text and a number too large for long.
long Number(const std::string& option, const std::string& text, long low, long high) {
  long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < low || value > high)
    throw std::invalid_argument(option + " takes a whole number from " + std::to_string(low) +
                                " to " + std::to_string(high) + ", not '" + text + "'");
  return value;
}

void SetListen(Options& o, const std::string& text) {
  // The last colon divides address from port, since an IPv6 address has colons of its own:
  // "[::1]:8427" gives "[::1]" and "8427".
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw std::invalid_argument("--listen takes ADDRESS:PORT (e.g. 127.0.0.1:8427), not '" + text +
                                "'");
  std::string host = text.substr(0, colon);
  // The brackets only mark the address off from the port; the resolver gets it without them.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  o.address = host;
  o.port = static_cast<unsigned short>(Number("--listen's port", text.substr(colon + 1), 0, 65535));
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // Everything after "--" goes to the page's program unparsed, so an option there is not
      // mistaken for one of the server's.
      o.programArguments.assign(args.begin() + static_cast<long>(i) + 1, args.end());
      if (o.programArguments.empty() || o.programArguments.front() != "study")
        throw std::invalid_argument(
            "after -- only `study` and its options may follow (a page runs the drill program "
            "or a study session)");
      return o;
    }
    std::string value;
    std::string name = a;
    // The first '=' splits, so a value may hold more of them: "--dir=a=b" names the directory
    // "a=b".
    if (std::size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    } else if (a == "--listen" || a == "--dir" || a == "--cert" || a == "--key" ||
               a == "--max-sessions" || a == "--idle-timeout") {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      // Steps over the value, which the loop would otherwise read as the next option.
      value = args[++i];
    }
    if (name == "--listen")
      SetListen(o, value);
    else if (name == "--dir")
      o.directory = value;
    else if (name == "--cert")
      o.certificate = value;
    else if (name == "--key")
      o.key = value;
    else if (name == "--max-sessions")
      o.maxSessions = static_cast<int>(Number(name, value, 1, 256));
    else if (name == "--idle-timeout")
      o.idleTimeout = std::chrono::seconds(Number(name, value, 1, 7L * 24 * 3600));
    else
      throw std::invalid_argument("unknown option '" + a + "'");
  }
  // Reached by "--dir=" or an empty argument after --dir; the default is ".".
  if (o.directory.empty()) throw std::invalid_argument("--dir needs a directory");
  if (o.certificate.empty() != o.key.empty())
    throw std::invalid_argument("--cert and --key go together");
  return o;
}

bool IsLoopback(const std::string& address) {
  return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

}  // namespace kestrane::serve
