/*
 * Turns the scheduler's parameters into a line of the review log and back, and finds the newest
 * such line in a log. Formatting and parsing mirror each other: four comma-separated fields, the
 * weights joined by semicolons inside the third. Reading scans the log's bytes in blocks, hands
 * each line starting "FSRS" to the parser, and keeps the latest sound one while counting the rest.
 * The instant's fixed width carries the ordering, since instants are compared as plain text.
 */
#include "study/parameters_line.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "storage/errno_failure.hpp"
#include "storage/line_log.hpp"
#include "study/optimize.hpp"
#include "study/review_log.hpp"

namespace kestrane::study {

namespace {

constexpr std::string_view Kind = "FSRS6,";
constexpr std::size_t InstantLength = 20;

// The shortest decimal that reads back as the same double, whatever the locale, so 0.9 is written
// "0.9". 32 bytes hold any double in this form.
std::string Number(double x) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

bool ParseNumber(std::string_view text, double& x) {
  if (text.empty()) return false;
  auto r = std::from_chars(text.data(), text.data() + text.size(), x);
  // The whole text must be used, so "0.9x" fails; from_chars also accepts "inf" and "nan", which
  // isfinite turns away.
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(x);
}

// The caller must have checked that s holds at + n characters. "2026" builds up as 2, 20, 202,
// 2026.
bool Digits(std::string_view s, std::size_t at, std::size_t n, int& v) {
  v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  return true;
}

bool SoundInstant(std::string_view s) {
  int y, mo, d, h, mi, se;
  // The length is tested first, so the indexing after it stays within the text. A second of 60
  // passes, as a leap second has it.
  return s.size() == InstantLength && s[4] == '-' && s[7] == '-' && s[10] == 'T' && s[13] == ':' &&
         s[16] == ':' && s[19] == 'Z' && Digits(s, 0, 4, y) && Digits(s, 5, 2, mo) &&
         Digits(s, 8, 2, d) && Digits(s, 11, 2, h) && Digits(s, 14, 2, mi) &&
         Digits(s, 17, 2, se) && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h <= 23 && mi <= 59 &&
         se <= 60;
}

}  // namespace

std::string UtcInstant(std::time_t t) {
  std::tm u{};
  gmtime_r(&t, &u);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &u);
  return buf;
}

std::string FormatParametersLine(const ParametersLine& line) {
  std::string out(Kind);
  out += line.instant;
  out += ',';
  out += Number(line.parameters.retention);
  out += ',';
  for (std::size_t i = 0; i < line.parameters.w.size(); ++i) {
    if (i) out += ';';
    out += Number(line.parameters.w[i]);
  }
  out += ',';
  out += line.source;
  out += "\r\n";
  return out;
}

bool IsParametersLine(std::string_view line) {
  // The size test comes first because memcmp would read past a shorter line.
  return line.size() >= 4 && std::memcmp(line.data(), "FSRS", 4) == 0;
}

std::optional<ParametersLine> ParseParametersLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // A line of another kind, say "FSRS7,", stops here though IsParametersLine accepts it, so
  // ReadParameters counts it as ignored.
  if (line.substr(0, Kind.size()) != Kind) return std::nullopt;
  line.remove_prefix(Kind.size());
  std::string_view fields[4];
  for (std::size_t i = 0; i < 4; ++i) {
    std::size_t comma = line.find(',');
    // The first three fields must end in a comma and the fourth must not, so a line with three
    // fields fails at i = 2 and one with five at i = 3.
    if ((comma == std::string_view::npos) != (i == 3)) return std::nullopt;
    fields[i] = line.substr(0, comma);
    if (comma != std::string_view::npos) line.remove_prefix(comma + 1);
  }
  ParametersLine out;
  if (!SoundInstant(fields[0])) return std::nullopt;
  out.instant = std::string(fields[0]);
  double retention = 0;
  if (!ParseNumber(fields[1], retention)) return std::nullopt;
  // The weights as many as there are (one more than the scheduler's is
  // enough to refuse them), counted and bounded by Validate.
  std::array<double, fsrs::WeightCount + 1> weights{};
  std::size_t count = 0;
  for (std::string_view rest = fields[2]; count < weights.size();) {
    const std::size_t semi = rest.find(';');
    // An empty weight, as in "0.2;;1.3" or after a trailing semicolon, fails in ParseNumber.
    if (!ParseNumber(rest.substr(0, semi), weights[count++])) return std::nullopt;
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  auto checked = fsrs::Parameters::Validate(std::span(weights.data(), count), retention);
  if (!checked.parameters) return std::nullopt;
  out.parameters = *checked.parameters;
  if (fields[3] != "optimize" && fields[3] != "reset" && fields[3] != "retention")
    return std::nullopt;
  out.source = std::string(fields[3]);
  return out;
}

ParametersInUse ReadParameters(const std::string& path, std::uint64_t from, std::uint64_t to) {
  // Parameters lines are few among many grades: the log is searched for
  // lines starting "FSRS" a block at a time, not read line by line.
  ParametersInUse in;
  const int fd = console::OpenLogToRead(path, ReviewLogName);
  if (fd < 0) return in;
  std::uint64_t at = from;
  auto take = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto p = ParseParametersLine(line);
    if (!p) {
      ++in.ignored;
      return;
    }
    // Text order is time order for instants of one fixed shape. The >= lets the later line in the
    // file win a tie.
    if (!in.newest || p->instant >= in.newest->instant) in.newest = std::move(p);
  };
  std::string buf;  // from the start of a line
  std::vector<char> block(1 << 20);
  // A stretch with no line end longer than any line is dropped, and so is
  // the rest of it up to the next line end: no file's shape takes memory.
  constexpr std::size_t longestLine = std::size_t{64} << 10;
  bool skipping = false;
  for (;;) {
    if (at >= to) break;
    ssize_t n = ::pread(fd, block.data(),
                        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), to - at)),
                        static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close, which may overwrite errno.
      int err = errno;
      ::close(fd);
      console::RaiseErrno(err, "read", ReviewLogName, path);
    }
    if (n == 0) break;  // what follows the last line end is a cut line
    at += static_cast<std::uint64_t>(n);
    buf.append(block.data(), static_cast<std::size_t>(n));
    // Only bytes up to the last line end are searched; the partial line after it stays in buf for
    // the next block to complete.
    const std::size_t end = buf.rfind('\n');
    if (end == std::string::npos) {
      if (buf.size() > longestLine) {
        buf.clear();
        skipping = true;
      }
      continue;
    }
    const std::string_view whole(buf.data(), end + 1);
    auto lineAt = [&](std::size_t at) { return whole.substr(at, whole.find('\n', at) - at); };
    // After a dropped stretch, buf begins in the middle of that line, so the search starts past
    // its line end.
    const std::size_t first = skipping ? whole.find('\n') + 1 : 0;
    skipping = false;
    // The first line has no line end before it in the buffer, so the "\nFSRS" search below would
    // miss it.
    if (IsParametersLine(whole.substr(first))) take(lineAt(first));
    for (std::size_t at = first;;) {
      const void* hit = ::memmem(whole.data() + at, whole.size() - at, "\nFSRS", 5);
      if (!hit) break;
      // One past the line end found, where the line starts. The next search begins here and so
      // meets this line's own end, which finds parameters lines that directly follow each other.
      at = static_cast<std::size_t>(static_cast<const char*>(hit) - whole.data()) + 1;
      take(lineAt(at));
    }
    buf.erase(0, end + 1);
  }
  ::close(fd);
  return in;
}

// Two ignored lines for "optimize" give a note starting "kestrane: optimize: " and saying "ignored
// 2 parameters lines".
std::string IgnoredNote(const char* command, std::size_t ignored) {
  if (ignored == 0) return {};
  return std::string("kestrane: ") + command + ": " + ReviewLogName + ": ignored " +
         std::to_string(ignored) + (ignored == 1 ? " parameters line" : " parameters lines") +
         " out of shape or of another kind\n";
}

void AppendParameters(const std::string& path, const ParametersLine& line) {
  console::AppendLine(path, ReviewLogName, FormatParametersLine(line));
}

}  // namespace kestrane::study
