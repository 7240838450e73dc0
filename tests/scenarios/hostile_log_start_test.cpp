// The drill program started beside a score log that is no log: a link to
// nothing, a pipe, a device, a directory. The failure comes at once, the
// file named on standard error, and the program still answers SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "journeys.hpp"
#include "testkit.hpp"

namespace kestrane::scenarios {
namespace {

using testkit::TempDir;

TEST(HostileScoreLog, TheProgramEndsAtOnceWithTheFailureAndStillAnswersSigterm) {
  struct Case {
    const char* what;
    std::function<int(const std::string&)> make;
  };
  const Case cases[] = {
      {"a link to nothing", [](const std::string& p) { return ::symlink("gone", p.c_str()); }},
      {"a pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644); }},
      {"a link to a device",
       [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()); }},
      {"a directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0755); }},
  };
  for (const auto& c : cases) {
    for (bool sigterm : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (sigterm ? ", then SIGTERM" : ", then a key"));
      TempDir d;
      ASSERT_EQ(c.make(d.Path("SCORE.DAT")), 0);
      PtyProgram p(Launch{d.path, {}, {}, {}});
      const auto start = std::chrono::steady_clock::now();
      ASSERT_TRUE(p.WaitForText("Hit any key to return to system", std::chrono::seconds(5)))
          << p.screen().Dump();
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
      EXPECT_TRUE(p.screen().Has("Path/File access error")) << p.screen().Dump();
      if (!sigterm) {
        ExpectEndsWithFailure(p, "Path/File access error");
        continue;
      }
      p.Signal(SIGTERM);
      auto status = p.WaitExit(std::chrono::seconds(2));
      ASSERT_TRUE(status) << "SIGTERM not answered";
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 143) << *status;
    }
  }
}

}  // namespace
}  // namespace kestrane::scenarios
