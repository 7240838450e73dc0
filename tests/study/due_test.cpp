// kestrane due's exit status: 0 something to study, 1 nothing, 2 a usage
// error or a failure; a PAK that cannot be read is named and the others
// still counted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "kit/cards.hpp"
#include "storage/files.hpp"
#include "study/commands.hpp"
#include "study/review_log.hpp"
#include "testkit.hpp"

namespace kestrane::study {
namespace {

using testkit::TempDir;

TEST(Due, ExitStatusTellsSomethingNothingAndFailureApart) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> make;
    std::vector<std::string> args;
    int code;
    const char* out;  // in what it prints
    const char* err;  // in what it says on stderr
  };
  const std::string pak = testkit::PakOf(testkit::NumberedCards(3));
  auto write = [](std::string name, std::string bytes) {
    return [=](const TempDir& d) { d.Write(name, bytes); };
  };
  for (const Case& c : {
           Case{"new cards to study", write("A.PAK", pak), {}, 0, "0 cards due and 3 new", ""},
           Case{"no new cards wanted",
                write("A.PAK", pak),
                {"--new", "0"},
                1,
                "Nothing to study today",
                ""},
           Case{"no PAK in the directory",
                [](const TempDir&) {},
                {},
                2,
                "",
                "no *.PAK files in this directory\n  (try 'kestrane samples'"},
           Case{"a PAK named that is not there", write("A.PAK", pak), {"B.PAK"}, 2, "", "B.PAK"},
           Case{"one PAK of two cannot be read",
                [&](const TempDir& d) {
                  d.Write("A.PAK", pak);
                  ASSERT_EQ(::mkfifo(d.Path("B.PAK").c_str(), 0644), 0);
                },
                {"B.PAK", "A.PAK"},
                2,
                "A.PAK           0  6 (3)",
                "kestrane: due: B.PAK: "},
           Case{"the log cannot be read",
                [&](const TempDir& d) {
                  d.Write("A.PAK", pak);
                  std::filesystem::create_directory(d.Path(ReviewLogName));
                },
                {},
                2,
                "",
                "kestrane: due: REVIEW.DAT: "},
           Case{"a usage error",
                write("A.PAK", pak),
                {"--new", "x"},
                2,
                "",
                "--new takes a whole number"},
       }) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir);
    console::FileSystem fs(dir.path);
    std::ostringstream out, err;
    std::tm now{};
    now.tm_year = 126, now.tm_mon = 11, now.tm_mday = 24, now.tm_hour = 9;
    EXPECT_EQ(DueCommand(c.args, out, err, fs, now), c.code) << out.str() << err.str();
    EXPECT_NE(out.str().find(c.out), std::string::npos) << out.str();
    EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
  }
}

// When no PAK named can be read, each is said on a line of its own, in the
// order named, and nothing is counted.
TEST(Due, EveryPakUnreadableIsSaidOnceEach) {
  TempDir dir;
  for (const char* name : {"B.PAK", "C.PAK"}) ASSERT_EQ(::mkfifo(dir.Path(name).c_str(), 0644), 0);
  console::FileSystem fs(dir.path);
  std::ostringstream out, err;
  std::tm now{};
  now.tm_year = 126, now.tm_mon = 11, now.tm_mday = 24;
  EXPECT_EQ(DueCommand({"C.PAK", "B.PAK"}, out, err, fs, now), 2);
  EXPECT_EQ(out.str(), "");
  const std::string said = err.str();
  EXPECT_EQ(said.rfind("kestrane: due: C.PAK: ", 0), 0u) << said;
  const std::size_t second = said.find("\nkestrane: due: B.PAK: ");
  ASSERT_NE(second, std::string::npos) << said;
  EXPECT_EQ(said.find('\n', second + 1), said.size() - 1) << said;
}

// A PAK learnt as a passage (study --passage) is counted as study --passage
// asks it: each verse once, reference to verse (the other way is never
// asked, so never new), new verses in order within the cap a day, and a due
// verse the cap holds back due again tomorrow.
TEST(Due, APassageCountsItsVersesOnceAsStudyPassageAsksThem) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, fsrs::Grade>> graded;  // verse (REF n) and grade, yesterday
    std::vector<std::string> args;
    int code;
    const char* row;  // P.PAK's row after its name
    const char* last;
  };
  using G = fsrs::Grade;
  const std::vector<std::pair<int, G>> allMissed = {{1, G::Again}, {2, G::Again}, {3, G::Again},
                                                    {4, G::Again}, {5, G::Again}, {6, G::Again}};
  for (const Case& c : {
           Case{"not begun", {}, {"--passage"}, 0, "0  6 (6)        -", "0 cards due and 6 new"},
           Case{"not begun, both ways", {}, {}, 0, "0  12 (6)       -", "0 cards due and 6 new"},
           Case{"three verses missed yesterday, four a day",
                {{1, G::Again}, {2, G::Again}, {3, G::Again}},
                {"--passage", "--per-day", "4"},
                0,
                "3  3 (1)        -",
                "3 cards due and 1 new"},
           Case{"the same, both ways",
                {{1, G::Again}, {2, G::Again}, {3, G::Again}},
                {},
                0,
                "3  9 (3)        -",
                "3 cards due and 3 new"},
           Case{"the cap holds four of six due verses back",
                allMissed,
                {"--passage", "--per-day=2"},
                0,
                "2  0 (0)        2026-12-25",
                "2 cards due and 0 new"},
           Case{"--per-day without --passage", {}, {"--per-day", "2"}, 2, "", ""},
       }) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("P.PAK", testkit::PakOf(testkit::NumberedCards(6)));
    std::string log;
    for (const auto& [verse, grade] : c.graded) {
      ReviewLine l;
      l.when.tm_year = 126, l.when.tm_mon = 11, l.when.tm_mday = 23, l.when.tm_hour = 9;
      l.pak = "P.PAK";
      l.reference = "REF " + std::to_string(verse);
      l.grade = grade;
      log += FormatReviewLine(l);
    }
    if (!log.empty()) dir.Write(ReviewLogName, log);
    console::FileSystem fs(dir.path);
    std::ostringstream out, err;
    std::tm now{};
    now.tm_year = 126, now.tm_mon = 11, now.tm_mday = 24, now.tm_hour = 9;
    ASSERT_EQ(DueCommand(c.args, out, err, fs, now), c.code) << out.str() << err.str();
    if (c.code == 2) {
      EXPECT_NE(err.str().find("--per-day is for --passage"), std::string::npos) << err.str();
      continue;
    }
    EXPECT_NE(out.str().find(std::string("P.PAK           ") + c.row + "\n"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find(c.last), std::string::npos) << out.str();
  }
}

// Study learns before its first card, not at its first grade, that no grade
// can be kept; it writes nothing to find out.
TEST(StudyStart, ALogThatCannotBeWrittenIsFoundBeforeTheFirstCard) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> make;
    const char* why;  // "" when grades can be kept
  };
  for (const Case& c : {
           Case{"no log yet", [](const TempDir&) {}, ""},
           Case{"a log", [](const TempDir& d) { d.Write(ReviewLogName, "x\r\n"); }, ""},
           Case{"the log a directory",
                [](const TempDir& d) { std::filesystem::create_directory(d.Path(ReviewLogName)); },
                "Is a directory"},
       }) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir);
    auto writable = CheckLogWritable(dir.Path(ReviewLogName));
    EXPECT_EQ(writable ? "" : writable.error().what, c.why);
    if (std::string(c.name) == "no log yet") {
      EXPECT_FALSE(dir.Exists(ReviewLogName));
    }
  }
  auto missing = CheckLogWritable("/nonexistent-dir/REVIEW.DAT");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().what, "No such file or directory");

  // The program itself, as a user who may not write the directory: nobody
  // (when root), else the user in a directory made read-only.
  TempDir dir;
  dir.Write("A.PAK", testkit::PakOf(testkit::NumberedCards(2)));
  dir.Write("err", "");
  std::filesystem::permissions(dir.Path("A.PAK"), std::filesystem::perms(0644));
  std::filesystem::permissions(dir.Path("err"), std::filesystem::perms(0666));
  std::string as;
  if (::geteuid() == 0) {
    REQUIRE_TOOL_OR_SKIP("setpriv");
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  std::filesystem::permissions(dir.path, std::filesystem::perms(0555));
  const std::string run = "cd '" + dir.path + "' && " + as + "'" + testkit::Binary() +
                          "' study < /dev/null > /dev/null 2>> err";
  int status = std::system(run.c_str());
  const std::string err = dir.Read("err");
  std::filesystem::permissions(dir.path, std::filesystem::perms(0755));
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_EQ(err,
            "kestrane: study: REVIEW.DAT: Permission denied: no grade could be kept here (study "
            "--cram records nothing)\n");
}

}  // namespace
}  // namespace kestrane::study
