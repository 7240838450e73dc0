// Faults on real files under the real program: a disk that fills up in the
// middle of a record or a line, read-only files, names that are no PAK,
// damaged PAKs, and a terminal that goes away. Each keeps every earlier
// record and line whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <set>
#include <string>

#include "journeys.hpp"
#include "kit/nobody.hpp"
#include "testkit.hpp"

namespace kestrane::scenarios {
namespace {

using testkit::TempDir;

// ---- ways of running the program ----

// A file size limit in the child. With SIGXFSZ ignored a write past it is
// cut short and the next one fails with EFBIG; at its default the signal
// would end the program, unless the program keeps it away itself.
std::function<void()> FileSizeLimit(rlim_t bytes, bool ignoreSignal) {
  return [=] {
    ::signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
    rlimit lim{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &lim);
  };
}

// The program on a 16 KiB tmpfs (four pages) of its own, in a private mount
// namespace: the files of `stage` are copied in, `fill` bytes more are taken
// up, or the file system is made read-only; when the program has ended its
// files are copied out to `out`.
struct Tmpfs {
  TempDir d;
  std::string stage = d.Path("stage"), mount = d.Path("mnt"), out = d.Path("out");
  std::string size;
  explicit Tmpfs(std::string size = "16k") : size(std::move(size)) {
    for (const auto& p : {stage, mount, out}) ::mkdir(p.c_str(), 0755);
  }
  // A negative `fill` takes up all but -fill bytes of what is free.
  Launch Program(long fill, bool readOnly) const {
    std::string fillUp = fill > 0 ? "head -c " + std::to_string(fill) + " /dev/zero > FILL\n"
                         : fill < 0
                             ? "free=$(df -B1 --output=avail . | tail -n 1); head -c $((free - " +
                                   std::to_string(-fill) + ")) /dev/zero > FILL\n"
                             : std::string();
    std::string script = "mount -t tmpfs -o size=" + size + " kestrane \"$1\" || exit 90\n" +
                         "cp -a \"$2\"/. \"$1\"/ && cd \"$1\" || exit 91\n" + fillUp +
                         std::string(readOnly ? "mount -o remount,ro \"$1\" || exit 92\n" : "") +
                         "\"$3\"; rc=$?\n"
                         "cp -a \"$1\"/. \"$4\"/; rm -f \"$4\"/FILL; exit $rc\n";
    return Launch{
        d.path, {"unshare", "-Urm", "sh", "-c", script, "sh", mount, stage, Binary(), out}, {}, {}};
  }
};

bool CanUnshare() {
  return std::system("unshare -Urm true > /dev/null 2>&1") == 0;
}

// ---- disk full ----

struct DiskFullCase {
  const char* what;
  enum { LimitIgnored, LimitDefault, FullFileSystem } how;
};
const DiskFullCase diskFullCases[] = {
    {"file size limit, SIGXFSZ ignored", DiskFullCase::LimitIgnored},
    {"file size limit, SIGXFSZ at its default", DiskFullCase::LimitDefault},
    {"a full file system", DiskFullCase::FullFileSystem},
};

// A full file system needs a mount namespace of its own; where it is refused
// the case fails.
bool CanRun(const DiskFullCase& c) {
  if (c.how != DiskFullCase::FullFileSystem || CanUnshare()) return true;
  ADD_FAILURE() << "unshare -Urm is refused here";
  return false;
}

TEST(DiskFull, WhileACardIsWrittenEveryEarlierRecordStaysWhole) {
  for (const auto& c : diskFullCases) {
    SCOPED_TRACE(c.what);
    if (!CanRun(c)) continue;
    // On the tmpfs 8 records take one page and the filler two: the one page
    // left holds the 9 records that card 9 makes, but not the 10 of card 10.
    // Under the limit, card N + 2 would pass it by 341 bytes.
    const int onDisk = c.how == DiskFullCase::FullFileSystem ? 8 : 2;
    auto cards = NumberedCards(onDisk, "FULL");
    const auto next = Card("Next 1:1", {"the card that fits"});
    const auto last = Card("Last 1:1", {"the card that does not"});

    Tmpfs fs;
    WriteFile(fs.stage + "/WORK.PAK", PakOf(cards));
    WriteFile(fs.stage + "/SCORE.DAT", "");
    Launch launch{fs.stage, {}, {}, {}};
    if (c.how == DiskFullCase::FullFileSystem)
      launch = fs.Program(2 * 4096, false);
    else
      launch.inChild = FileSizeLimit((onDisk + 1) * 441 + 100, c.how == DiskFullCase::LimitIgnored);

    {
      PtyProgram p(launch);
      ToMenu(p);
      StartCardEntry(p, "WORK.PAK");
      EnterCard(p, next, onDisk + 1);
      Await(p, "Any More Verses (Y/N)?");
      p.Send("Y");
      EnterCard(p, last, onDisk + 2);
      ExpectEndsWithFailure(p, "Disk full");
    }
    std::string after = c.how == DiskFullCase::FullFileSystem ? fs.out : fs.stage;
    cards.push_back(next);
    EXPECT_EQ(ReadFile(after + "/WORK.PAK"), PakOf(cards));
    EXPECT_EQ(Listing(after), (std::vector<std::string>{"SCORE.DAT", "WORK.PAK"}));
  }
}

// Whole lines that add up to exactly `size` bytes.
std::string ScoreLogOfSize(std::size_t size) {
  std::string log;
  int n = 0;
  for (;;) {
    std::string line = ScoreLine("12-20-2026", "09:00:00", "WORD", "R--V", 25, ++n % 101);
    std::size_t left = size - log.size();
    if (left < 2 * line.size()) {
      std::string bare = ScoreLine("12-20-2026", "09:00:00", "", "R--V", 25, 50);
      return log + ScoreLine("12-20-2026", "09:00:00", std::string(left - bare.size(), 'P'), "R--V",
                             25, 50);
    }
    log += line;
  }
}

TEST(DiskFull, WhileAScoreLineIsWrittenTheLogKeepsItsWholeLines) {
  for (const auto& c : diskFullCases) {
    SCOPED_TRACE(c.what);
    if (!CanRun(c)) continue;
    Tmpfs fs;
    // On the tmpfs the log fills its page exactly, the PAK takes one and
    // the filler the other two: no room is left for a single byte more.
    const std::string log = c.how == DiskFullCase::FullFileSystem
                                ? ScoreLogOfSize(4096)
                                : ScoreLine("12-20-2026", "09:00:00", "WORD", "R--V", 25, 88) +
                                      ScoreLine("12-20-2026", "09:30:00", "WORD", "V--R", 25, 92);
    const std::string pak = PakOf({Card("Jude 1:25", {"To the only wise God our Saviour"})});
    WriteFile(fs.stage + "/ONE.PAK", pak);
    WriteFile(fs.stage + "/SCORE.DAT", log);
    Launch launch{fs.stage, {}, {}, {}};
    if (c.how == DiskFullCase::FullFileSystem)
      launch = fs.Program(2 * 4096, false);
    else
      launch.inChild = FileSizeLimit(log.size() + 20, c.how == DiskFullCase::LimitIgnored);

    {
      PtyProgram p(launch);
      ToMenu(p);
      StartDrill(p, "ONE.PAK", '1');
      DrillCards(p, 1, [](int) { return '1'; });
      ExpectEndsWithFailure(p, "Disk full");
      // The end box comes only after the line is written.
      EXPECT_FALSE(p.screen().Has("You have been quizzed")) << p.screen().Dump();
    }
    std::string after = c.how == DiskFullCase::FullFileSystem ? fs.out : fs.stage;
    EXPECT_EQ(ReadFile(after + "/SCORE.DAT"), log);
    EXPECT_EQ(ReadFile(after + "/ONE.PAK"), pak);
  }
}

// With a few KiB free, far less than the files themselves, a score line, a
// new card and a correction each go in: an append needs only its own bytes
// and the record journal one page. With nothing free each ends with "Disk
// full" and the files are as they were.
TEST(NearlyFull, ALineACardAndACorrectionNeedOnlyTheirOwnRoom) {
  if (!CanUnshare()) FAIL() << "unshare -Urm is refused here";
  const auto big = NumberedCards(100, "BIG");  // 44,100 bytes
  const auto one = Card("Jude 1:25", {"To the only wise God our Saviour"});
  // The log ends on a page boundary, so its next line needs a page of its own.
  const std::string log = ScoreLogOfSize(15 * 4096);
  const auto added = Card("Added 1:1", {"a card on a nearly full disk"});
  for (long free : {8192L, 0L}) {
    SCOPED_TRACE(std::to_string(free) + " bytes free");
    Tmpfs fs("256k");
    WriteFile(fs.stage + "/BIG.PAK", PakOf(big));
    WriteFile(fs.stage + "/ONE.PAK", PakOf({one}));
    WriteFile(fs.stage + "/SCORE.DAT", log);
    // With nothing free the filler ends one byte short of its last page.
    Launch launch = fs.Program(-std::max(free, 1L), false);
    std::vector<std::function<void(PtyProgram&)>> steps = {
        [&](PtyProgram& p) {
          StartDrill(p, "ONE.PAK", '1');
          DrillCards(p, 1, [](int) { return '1'; });
        },
        [&](PtyProgram& p) {
          StartCardEntry(p, "BIG.PAK");
          EnterCard(p, added, 101);
        },
        [&](PtyProgram& p) {
          p.Send("4");
          Await(p, "E D I T   M E N U");
          p.Send("3");
          Await(p, "or edit by typing the complete file name:");
          p.Send("BIG.PAK\r");
          Await(p, "- VERSE 1 ");
          p.Send("E");
          Await(p, "Enter Line Number to Edit >>>");
          p.Send("2");
          Await(p, "Type in correction and press ENTER");
          p.Send("corrected\r");
        },
    };
    if (free > 0) {
      PtyProgram p(launch);
      ToMenu(p);
      steps[0](p);
      Await(p, "You have been quizzed with all verses/refs");
      p.Send(" ");
      Await(p, "M A I N   M E N U");
      steps[1](p);
      Await(p, "Any More Verses (Y/N)?");
      p.Send("N");
      Await(p, "E D I T   M E N U");
      p.Send("4");
      Await(p, "M A I N   M E N U");
      steps[2](p);
      Await(p, " EDIT COMMANDS ");
      p.Send(std::string(keys::Esc));
      Await(p, "E D I T   M E N U");
      p.Send("4");
      Await(p, "M A I N   M E N U");
      p.Send("7");
      ASSERT_TRUE(p.WaitExit());
      auto cards = CardsOf(ReadFile(fs.out + "/BIG.PAK"));
      ASSERT_EQ(cards.size(), 101u);
      EXPECT_EQ(cards[0].lines[0], pak::Fit("corrected", pak::LineLength));
      EXPECT_EQ(cards[100], added);
      auto lines = WholeScoreLines(ReadFile(fs.out + "/SCORE.DAT"));
      EXPECT_EQ(lines.size(), WholeScoreLines(log).size() + 1);
      continue;
    }
    for (std::size_t s = 0; s < steps.size(); ++s) {
      SCOPED_TRACE("step " + std::to_string(s));
      {
        PtyProgram p(launch);
        ToMenu(p);
        steps[s](p);
        ExpectEndsWithFailure(p, "Disk full");
      }
      EXPECT_EQ(ReadFile(fs.out + "/BIG.PAK"), PakOf(big));
      EXPECT_EQ(ReadFile(fs.out + "/SCORE.DAT"), log);
      EXPECT_EQ(Listing(fs.out), (std::vector<std::string>{"BIG.PAK", "ONE.PAK", "SCORE.DAT"}));
    }
  }
}

// ---- read-only files ----

// Only root can give itself up for another user.
bool CanRunAsNobody() {
  return ::geteuid() == 0;
}

// As root every file is writable, whatever its mode: the program runs as
// nobody in a directory and on a PAK that belong to root.
TEST(ReadOnly, DrillingWorksAndEveryWriteFailsWithItsTextChangingNothing) {
  KESTRANE_REQUIRE_OR_SKIP(CanRunAsNobody(), "only root can change to uid 65534");
  // The build tree may be closed to other users: nobody runs a copy.
  const testkit::CopyForNobody program(Binary());
  const auto unreachable = testkit::NobodyCannotReach(program.path);
  KESTRANE_REQUIRE_OR_SKIP(!unreachable, unreachable.value_or(""));
  struct Case {
    const char* what;
    std::function<void(PtyProgram&)> script;
    bool drilled;
  };
  const auto cards = NumberedCards(3, "RO");
  const Case cases[] = {
      {"a whole drill, then a card added to the read-only PAK",
       [&](PtyProgram& p) {
         StartDrill(p, "RO.PAK", '1');
         DrillCards(p, 3, [](int i) { return i == 0 ? '2' : '1'; });
         Await(p, "You have been quizzed with all verses/refs");
         p.Send(" ");
         Await(p, "M A I N   M E N U");
         StartCardEntry(p, "RO.PAK");
         EnterCard(p, Card("Added 1:1", {"never written"}), 4);
       },
       true},
      {"a line of the read-only PAK corrected",
       [&](PtyProgram& p) {
         p.Send("4");
         Await(p, "E D I T   M E N U");
         p.Send("3");
         Await(p, "or edit by typing the complete file name:");
         p.Send("RO.PAK\r");
         Await(p, "- VERSE 1 ");
         p.Send("E");
         Await(p, "Enter Line Number to Edit >>>");
         p.Send("2");
         Await(p, "Type in correction and press ENTER");
         p.Send("never written\r");
       },
       false},
      {"a new PAK in the read-only directory", [&](PtyProgram& p) { StartCardEntry(p, "NEW.PAK"); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    ::chmod(d.path.c_str(), 0755);
    d.Write("RO.PAK", PakOf(cards));
    d.Write("SCORE.DAT", "");  // the one file nobody may write: the log
    ASSERT_EQ(::chown(d.Path("SCORE.DAT").c_str(), testkit::kNobody, testkit::kNobody), 0);
    {
      PtyProgram p(Launch{d.path, {program.path}, {}, [] {
                            if (!testkit::BecomeNobody()) ::_exit(99);
                          }});
      ToMenu(p);
      c.script(p);
      ExpectEndsWithFailure(p, "Permission denied");
    }
    EXPECT_EQ(d.Read("RO.PAK"), PakOf(cards));
    EXPECT_EQ(Listing(d.path), (std::vector<std::string>{"RO.PAK", "SCORE.DAT"}));
    auto lines = WholeScoreLines(d.Read("SCORE.DAT"));
    if (c.drilled) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(lines[0].ends_with(",\"RO\",\"R--V\",3,67")) << lines[0];
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

// A write-protected disk: even the score log cannot be opened for writing,
// and the program stops at start-up with the failure's text.
TEST(ReadOnly, AWriteProtectedDiskStopsAtStartUpAndKeepsEveryFile) {
  REQUIRE_TOOL_OR_SKIP("unshare");
  KESTRANE_REQUIRE_OR_SKIP(CanUnshare(), "unshare -Urm is refused here");
  Tmpfs fs;
  const std::string log = ScoreLine("12-20-2026", "09:00:00", "START", "R--V", 5, 80);
  WriteFile(fs.stage + "/START.PAK", Sample("START.PAK"));
  WriteFile(fs.stage + "/SCORE.DAT", log);
  {
    PtyProgram p(fs.Program(0, true));
    ExpectEndsWithFailure(p, "Permission denied");
  }
  EXPECT_EQ(ReadFile(fs.out + "/START.PAK"), Sample("START.PAK"));
  EXPECT_EQ(ReadFile(fs.out + "/SCORE.DAT"), log);
}

// ---- names that are no PAK ----

TEST(NoPak, DirectoriesPipesBrokenLinksAndDevicesAreRefusedAndKept) {
  struct Flow {
    const char* what;
    std::function<void(PtyProgram&, const std::string&)> open;
  };
  const Flow flows[] = {
      {"drill",
       [](PtyProgram& p, const std::string& name) {
         p.Send("1");
         Await(p, "name (i.e., WORD.PAK):");
         p.Send(name + "\r");
       }},
      {"card entry", [](PtyProgram& p, const std::string& name) { StartCardEntry(p, name); }},
      {"browse",
       [](PtyProgram& p, const std::string& name) {
         p.Send("4");
         Await(p, "E D I T   M E N U");
         p.Send("3");
         Await(p, "or edit by typing the complete file name:");
         p.Send(name + "\r");
       }},
  };
  const std::string good = Sample("START.PAK");
  for (const auto& flow : flows) {
    for (const std::string name : {"DIR.PAK", "PIPE.PAK", "LINK.PAK", "/dev/null"}) {
      SCOPED_TRACE(std::string(flow.what) + " of " + name);
      TempDir d;
      d.Write("GOOD.PAK", good);
      d.Write("SCORE.DAT", "");
      ::mkdir(d.Path("DIR.PAK").c_str(), 0755);
      d.Write("DIR.PAK/INSIDE", "kept");
      ::mkfifo(d.Path("PIPE.PAK").c_str(), 0644);
      ASSERT_EQ(::symlink("MISSING.PAK", d.Path("LINK.PAK").c_str()), 0);
      const auto before = Listing(d.path);
      {
        PtyProgram p(Launch{d.path, {}, {}, {}});
        ToMenu(p);
        flow.open(p, name);
        ExpectEndsWithFailure(p, "Path/File access error");
      }
      EXPECT_EQ(Listing(d.path), before);  // the link's target was not created either
      EXPECT_EQ(d.Read("DIR.PAK/INSIDE"), "kept");
      EXPECT_EQ(d.Read("GOOD.PAK"), good);
      struct stat st {};
      EXPECT_TRUE(::stat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode));
    }
  }
}

// ---- damaged PAKs ----

TEST(DamagedPak, RandomBytesLoadByPositionWithTheShortLastRecordBlank) {
  TempDir d;
  std::mt19937 gen(441);
  std::string bytes(3 * 441 + 300, '\0');  // 3.68 records: four cards
  for (auto& b : bytes) b = static_cast<char>(gen());
  d.Write("NOISE.PAK", bytes);
  {
    PtyProgram p(Launch{d.path, {}, {"KESTRANE_PRINTER=" + d.Path("printer.out")}, {}});
    ToMenu(p);
    p.Send("3");
    Await(p, "Is Your PRINTER ONLINE and");
    p.Send("Y");
    Await(p, "name (i.e., WORD.PAK):");
    p.Send("NOISE.PAK\r");
    Await(p, "M A I N   M E N U");
    p.Send("7");
    ASSERT_TRUE(p.WaitExit());
  }
  std::string expected = "\r\n" + std::string(20, ' ') + " KESTRANE - NOISE.PAK\r\n\r\n\r\n";
  for (const auto& card : CardsOf(bytes)) {
    expected += card.reference + "\r\n\r\n";
    for (const auto& line : card.lines) expected += line + "\r\n";
    expected += "\r\n\r\n";
  }
  EXPECT_EQ(CardsOf(bytes).back().lines[5], std::string(70, ' '));  // past the end: blanks
  EXPECT_EQ(d.Read("printer.out"), expected);
  EXPECT_EQ(d.Read("NOISE.PAK"), bytes);
}

TEST(DamagedPak, OneByteRoundsToNoCardAndIsKept) {
  TempDir d;
  d.Write("BYTE.PAK", "J");
  d.Write("SCORE.DAT", "");
  {
    PtyProgram p(Launch{d.path, {}, {}, {}});
    ToMenu(p);
    StartDrill(p, "BYTE.PAK", '1');
    Await(p, "You have no selections available");
    Await(p, "M A I N   M E N U");
    p.Send("7");
    ASSERT_TRUE(p.WaitExit());
  }
  EXPECT_EQ(d.Read("BYTE.PAK"), "J");
  EXPECT_EQ(d.Read("SCORE.DAT"), "");
}

// 121 records and 7 bytes: 121 records counted, the first 120 drilled.
TEST(DamagedPak, OverlongPakDrillsItsFirst120CardsAndLogsItsRecordCount) {
  TempDir d;
  const auto cards = NumberedCards(121, "CARD");
  const std::string bytes = PakOf(cards) + "EXTRA..";
  d.Write("LONG.PAK", bytes);
  std::vector<std::string> asked;
  {
    PtyProgram p(Launch{d.path, {}, {}, {}});
    ToMenu(p);
    StartDrill(p, "LONG.PAK", '1');
    asked = DrillCards(p, 120, [](int) { return '1'; });
    Await(p, "You have been quizzed with all verses/refs");
    p.Send(" ");
    Await(p, "M A I N   M E N U");
    p.Send("7");
    ASSERT_TRUE(p.WaitExit());
  }
  std::set<std::string> distinct(asked.begin(), asked.end());
  std::set<std::string> first120;
  for (int n = 1; n <= 120; ++n) first120.insert("CARD " + std::to_string(n));
  EXPECT_EQ(distinct, first120);
  auto lines = WholeScoreLines(d.Read("SCORE.DAT"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(",\"LONG\",\"R--V\",121,100")) << lines[0];
  EXPECT_EQ(d.Read("LONG.PAK"), bytes);
}

// ---- the terminal goes away ----

TEST(TerminalGone, InTheMiddleOfCardEntryOrADrillTheProgramEndsAndTheFilesAreWhole) {
  struct Case {
    const char* what;
    bool closeTerminal;  // else SIGHUP to the process
    bool drill;
  };
  const Case cases[] = {
      {"SIGHUP during card entry", false, false},
      {"terminal closed during card entry", true, false},
      {"SIGHUP during a drill", false, true},
      {"terminal closed during a drill", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    auto cards = NumberedCards(1, "HUP");
    const std::string log = ScoreLine("12-20-2026", "09:00:00", "START", "V--R", 5, 60);
    d.Write("WORK.PAK", PakOf(cards));
    d.Write("START.PAK", Sample("START.PAK"));
    d.Write("SCORE.DAT", log);
    const auto confirmed = Card("Kept 2:2", {"confirmed before the end"});
    {
      PtyProgram p(Launch{d.path, {}, {}, {}});
      ToMenu(p);
      if (c.drill) {
        StartDrill(p, "START.PAK", '2');
        DrillCards(p, 1, [](int) { return '2'; });
        Await(p, "PRESS ANY KEY TO CHECK YOUR ANSWER");
        p.Send(" ");
        Await(p, "3 - INSTANT review of verse");
      } else {
        StartCardEntry(p, "WORK.PAK");
        EnterCard(p, confirmed, 2);
        Await(p, "Any More Verses (Y/N)?");
        p.Send("Y");
        Await(p, "- VERSE 3 ");
        p.Send("Half 3:3\rtyped but never confirmed\r");
        Await(p, "3: ");
      }
      if (c.closeTerminal)
        p.HangUp();
      else
        p.Signal(SIGHUP);
      auto status = p.WaitExit(std::chrono::seconds(5));
      ASSERT_TRUE(status) << "the program is still running";
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGHUP)
          << "wait status " << *status;
    }
    if (!c.drill) cards.push_back(confirmed);
    EXPECT_EQ(d.Read("WORK.PAK"), PakOf(cards));
    EXPECT_EQ(d.Read("START.PAK"), Sample("START.PAK"));
    EXPECT_EQ(d.Read("SCORE.DAT"), log);
  }
}

}  // namespace
}  // namespace kestrane::scenarios
