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
    auto why = LogNotWritable(dir.Path(ReviewLogName));
    EXPECT_EQ(why.value_or(""), c.why);
    if (std::string(c.name) == "no log yet") {
      EXPECT_FALSE(dir.Exists(ReviewLogName));
    }
  }
  EXPECT_EQ(LogNotWritable("/nonexistent-dir/REVIEW.DAT").value_or(""),
            "No such file or directory");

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
