// The command line of `kestrane serve`: what it accepts, and the message of
// each refusal.
#include "serve/options.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kestrane::serve {
namespace {

TEST(ServeOptions, DefaultsListenOnThisMachineOnly) {
  Options o = ParseOptions({});
  EXPECT_EQ(o.address, "127.0.0.1");
  EXPECT_EQ(o.port, 8427);
  EXPECT_EQ(o.directory, ".");
  EXPECT_EQ(o.maxSessions, 8);
  EXPECT_TRUE(o.programArguments.empty());
  EXPECT_TRUE(IsLoopback(o.address));
}

// A value may follow as the next argument or after an equals sign. The brackets that set an IPv6
// address apart from its port are not kept in the address, and port 0 is accepted.
TEST(ServeOptions, TakesEachOptionBothWays) {
  Options o =
      ParseOptions({"--listen", "[::1]:0", "--dir=data", "--max-sessions", "32", "--idle-timeout=5",
                    "--cert", "c.pem", "--key=k.pem", "--", "study", "--new", "3", "--listen"});
  EXPECT_EQ(o.address, "::1");
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.directory, "data");
  EXPECT_EQ(o.maxSessions, 32);
  EXPECT_EQ(o.idleTimeout.count(), 5);
  EXPECT_EQ(o.certificate, "c.pem");
  EXPECT_EQ(o.key, "k.pem");
  // After --, everything is the study session's, even what looks like ours.
  EXPECT_EQ(o.programArguments, (std::vector<std::string>{"study", "--new", "3", "--listen"}));
}

TEST(ServeOptions, RefusesWithAMessageNamingTheFault) {
  // Each message is a fragment to be found in the exception's text, so the wording around it may
  // change. For --idle-timeout the upper limit is left out and not checked.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--listen", "8427"}, "--listen takes ADDRESS:PORT"},
      {{"--listen", "0.0.0.0:99999"}, "from 0 to 65535, not '99999'"},
      {{"--listen", "0.0.0.0:80x"}, "not '80x'"},
      {{"--listen"}, "--listen needs a value"},
      {{"--max-sessions", "0"}, "from 1 to 256"},
      {{"--idle-timeout", "-1"}, "from 1 to"},
      {{"--cert", "c.pem"}, "--cert and --key go together"},
      {{"--dir="}, "--dir needs a directory"},
      {{"--port", "80"}, "unknown option '--port'"},
      {{"--"}, "only `study`"},
      {{"--", "import", "x", "Y.PAK"}, "only `study`"},
      {{"--", "/bin/sh"}, "only `study`"},
  };
  for (const auto& [args, message] : cases) {
    try {
      ParseOptions(args);
      // Reached only when nothing was thrown. front() needs at least one argument, which every row
      // has.
      ADD_FAILURE() << args.front() << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos)
          << args.front() << ": " << e.what();
    }
  }
}

TEST(ServeOptions, KnowsWhichAddressesStayOnThisMachine) {
  // The whole 127 range is loopback, not just 127.0.0.1.
  for (const char* a : {"127.0.0.1", "127.1.2.3", "::1", "localhost"})
    EXPECT_TRUE(IsLoopback(a)) << a;
  for (const char* a : {"0.0.0.0", "::", "192.0.2.1", "203.0.113.5"})
    EXPECT_FALSE(IsLoopback(a)) << a;
}

}  // namespace
}  // namespace kestrane::serve
