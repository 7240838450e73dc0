// A PAK that cannot be written: the failure ends the program with its text
// and the disk keeps what it had. Runs in a child as an unprivileged user,
// because root may write a file without write permission.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "editor_fixture.hpp"
#include "kit/nobody.hpp"

namespace kestrane::editor {
namespace {

using testing::PakFiles;
using testing::PakOf;
using testing::ThreeCards;
using testkit::Bench;

void AsUnprivilegedUser() {
  if (!testkit::BecomeNobody()) std::_Exit(3);
}

struct Case {
  const char* what;
  std::function<void(console::HeadlessPlatform&)> script;
};

TEST(ReadOnlyPakDeathTest, TheFailureEndsTheProgramAndNothingOnDiskChanges) {
  const Case cases[] = {
      {"browse correction",
       [](auto& hp) {
         hp.Keys({"4", "3"}).Type("RO.PAK\rE2lost?\r").Keys({"x"});
       }},
      {"card entry into a read-only PAK",
       [](auto& hp) {
         hp.Keys({"4", "2"}).Type("RO.PAK\rREF\r\r\r\r\r\r\rY").Keys({"x"});
       }},
      {"card entry creating a PAK in a read-only directory",
       [](auto& hp) {
         hp.Keys({"4", "2"}).Type("NEW.PAK\r").Keys({"x"});
       }},
  };
  for (const auto& c : cases) {
    Bench b;
    b.dir.Write("RO.PAK", PakOf(ThreeCards()));
    b.dir.Write("SCORE.DAT", "");  // start-up finds its log and need not create it
    ::chmod(b.dir.Path("RO.PAK").c_str(), 0444);
    ::chmod(b.dir.Path("SCORE.DAT").c_str(), 0666);
    ::chmod(b.dir.path.c_str(), 0555);
    EXPECT_EXIT(
        {
          AsUnprivilegedUser();
          c.script(b.hp);
          b.RunFromMenu();
          bool ended = !b.scriptEnded && b.result.exitCode == 1 && b.result.farewell.size() == 1;
          bool unchanged = b.dir.Read("RO.PAK") == PakOf(ThreeCards()) &&
                           PakFiles(b) == std::vector<std::string>{"RO.PAK"};
          std::fprintf(stderr, "ended=%d unchanged=%d (%s)\n", ended, unchanged,
                       b.result.farewell.empty() ? "" : b.result.farewell[0].c_str());
          std::_Exit(ended && unchanged ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "ended=1 unchanged=1")
        << c.what;
    ::chmod(b.dir.path.c_str(), 0755);
  }
}

}  // namespace
}  // namespace kestrane::editor
