// The error trap through the flows of the program that raise its failures:
// names typed at the PAK prompts, a folder only readable, a process out of
// file descriptors. The printer's failures are walked with the real printers
// (tests/terminal/printer_trap_test.cpp).
#include "state/trap.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kit/nobody.hpp"
#include "kit/trap_flow.hpp"
#include "pak/pak_fixture.hpp"

namespace kestrane {
namespace {

using console::FailureSite;
using testkit::Bench;
using testkit::Shows;
using testkit::TrapFlow;
namespace failure = console::failure;

// No file descriptor left to this process from the moment the chosen PAK is
// opened until the next notice (or the failure's last line): the open meets
// EMFILE, as on a system out of descriptors.
struct OutOfDescriptors {
  std::vector<int> held;
  rlimit saved{};
  bool used = false;
  void Take() {
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit few = saved;
    few.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 1024);  // a bounded number to hold
    ::setrlimit(RLIMIT_NOFILE, &few);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
    used = true;
  }
  void Give() {
    for (int fd : held) ::close(fd);
    if (!held.empty()) ::setrlimit(RLIMIT_NOFILE, &saved);
    held.clear();
  }
  ~OutOfDescriptors() { Give(); }
};

void OutOfDescriptorsAtTheOpen(Bench& b) {
  // Under UBSan the first check of an object's type opens a pipe (later ones
  // are answered from a cache): what runs between the open and the notice
  // is met once while descriptors are left, a failure and the pause.
  (void)testkit::FailureOf([] { console::RaiseError(failure::FileAlreadyOpen); });
  static_cast<console::Pauser&>(b.hp).Pause(0);
  b.hp.pauses.clear();
  auto out = std::make_shared<OutOfDescriptors>();
  b.hp.files.faultHook = [out](std::string_view op, std::string_view name) {
    if (op == "open" && name == "WORD.PAK" && !out->used) out->Take();
  };
  b.hp.onKeyWait = [&b, out] {
    if (b.ScreenHas("Hit any key to return to system")) out->Give();
  };
  b.hp.onPause = [out](int) { out->Give(); };
}

const TrapFlow kFlows[] = {
    // The drill's selection.
    {"EmptyNameToDrill", failure::BadFileNameOrNumber, Shows::MainMenu, {"1"}, "\r"},
    {"WildcardNameToDrill", failure::BadFileName, Shows::MainMenu, {"1"}, "*.PAK\r"},
    {"NoDescriptorForThePak",
     failure::FileAlreadyOpen,
     Shows::DamagedPak,
     {"1"},
     "WORD.PAK\r",
     OutOfDescriptorsAtTheOpen},
    // The editor's prompts.
    {"EmptyNameToEnterCards", failure::BadFileNameOrNumber, Shows::EditMenu, {"4", "2"}, "\r"},
    {"EmptyNameToBrowse", failure::BadFileNameOrNumber, Shows::EditMenu, {"4", "3"}, "\r"},
    {"WildcardNameToEnterCards", failure::BadFileName, Shows::ItsText, {"4", "2"}, "A*.PAK\r"},
};

class TrapFlows : public ::testing::TestWithParam<TrapFlow> {};

TEST_P(TrapFlows, EndWhereTheTrapSends) {
  testkit::ExpectTrapFlow(GetParam(), [] {
    auto b = std::make_unique<Bench>();
    b->dir.Write("WORD.PAK", testkit::PakOf(testkit::WordCards()));
    return b;
  });
}

INSTANTIATE_TEST_SUITE_P(Program, TrapFlows, ::testing::ValuesIn(kFlows),
                         [](const ::testing::TestParamInfo<TrapFlow>& info) {
                           return std::string(info.param.name);
                         });

// A folder only readable, as an ordinary user (root may write anywhere): a
// name not there cannot be made, which is "not found" and the selection
// again; a PAK nobody may open ends the program with its text.
TEST(TrapFlowsUnprivileged, AReadOnlyFolder) {
  const TrapFlow flows[] = {
      {"missing", failure::FileNotFound, Shows::Selection, {"1"}, "NOSUCH.PAK\r"},
      {"closed", failure::PermissionDenied, Shows::ItsText, {"1"}, "SHUT.PAK\r"},
  };
  testkit::TempDir outer;  // where the children leave what they saw
  ::chmod(outer.path.c_str(), 0777);
  const auto unreachable = testkit::NobodyCannotReach(outer.path);
  KESTRANE_REQUIRE_OR_SKIP(!unreachable, unreachable.value_or(""));
  for (const auto& flow : flows) {
    SCOPED_TRACE(flow.name);
    // Each walk in a child process of its own, reporting what it saw.
    for (bool trap : {true, false}) {
      if (!trap && flow.shows == Shows::ItsText) continue;
      const std::string seenFile = outer.Path(std::string("seen-") + flow.name);
      int rc = testkit::AsNobody([&] {
        Bench b;
        b.dir.Write("SCORE.DAT", "");  // made before the folder is closed
        b.dir.Write("WORD.PAK", testkit::PakOf(testkit::WordCards()));
        b.dir.Write("SHUT.PAK", testkit::PakOf(testkit::WordCards()));
        ::chmod(b.dir.Path("SHUT.PAK").c_str(), 0);
        ::chmod(b.dir.path.c_str(), 0555);
        std::string seen;
        try {
          seen = testkit::Walk(b, flow, trap);
        } catch (const console::Failure& f) {
          seen = "failure " + std::to_string(f.number) + " outside the run";
        }
        ::chmod(b.dir.path.c_str(), 0700);
        std::ofstream(seenFile) << seen;
        return 0;
      });
      ASSERT_EQ(rc, 0);
      std::ifstream in(seenFile);
      std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(seen, testkit::Expected(trap ? flow.shows : Shows::ItsText, flow.number))
          << (trap ? "with the trap" : "without the trap");
      std::remove(seenFile.c_str());
    }
  }
}

// The rules that no flow of the program reaches today, kept as they are:
// nothing raises 25 (the printers report 24, 27, 57 and 68) or 62; the
// editor's prompts never meet "not found" (their open makes a missing name),
// nor does the removal of an empty PAK (53, 64: its name was opened already).
TEST(ErrorTrap, RulesNoFlowReachesYet) {
  struct Case {
    FailureSite site;
    int number;
    Recovery recovery;
  };
  using enum FailureSite;
  using enum Recovery;
  std::vector<Case> cases{
      {PrintoutFirstLine, failure::DeviceFault, ShowMainMenu},
      {OpenEntryPak, failure::FileNotFound, EditMenu},
      {OpenBrowsePak, failure::FileNotFound, EditMenu},
      {RemoveEmptyPak, failure::FileNotFound, RestartSelection},
      {RemoveEmptyPak, failure::BadFileName, RestartSelection},
      // Nothing else is covered.
      {PrintoutFirstLine, failure::DiskFull, EndProgram},
      {RemoveEmptyPak, failure::BadFileNameOrNumber, EndProgram},
      {Unnamed, failure::FileNotFound, EndProgram},
      {Unnamed, failure::DeviceTimeout, EndProgram},
      {Unnamed, failure::DiskFull, EndProgram},
  };
  // 55 and 62 wherever they come from.
  for (auto site : {Unnamed, OpenChosenPak, OpenEntryPak, PrintoutFirstLine}) {
    cases.push_back({site, failure::FileAlreadyOpen, DamagedPak});
    cases.push_back({site, failure::InputPastEndOfFile, DamagedPak});
  }
  for (auto c : cases)
    EXPECT_EQ(TrapRule(c.number, c.site), c.recovery)
        << static_cast<int>(c.site) << " / " << c.number;
}

}  // namespace
}  // namespace kestrane
