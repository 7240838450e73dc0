// What the commands write, through the real binary and its real standard
// output: a write that fails is exit 1 with a message, never a success, and
// export never writes over a PAK.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "testkit.hpp"

namespace kestrane {
namespace {

using testkit::TempDir;

struct Outcome {
  int code;
  std::string err;
};

// `args` as a shell command line after the binary, in `dir`.
Outcome Kestrane(const TempDir& dir, const std::string& args) {
  std::string command =
      "cd '" + dir.path + "' && '" + std::string(KESTRANE_BINARY) + "' " + args + " 2> err";
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("err")};
}

const std::string kRecord = "John 11:35     \\Jesus wept." + std::string(59, ' ') + [] {
  std::string rest;
  for (int i = 0; i < 5; ++i) rest += "\\" + std::string(70, ' ');
  return rest;
}();

TEST(CommandWrites, AFullDiskIsAFailureWithAMessage) {
  TempDir d;
  d.Write("SCORE.DAT", "\"12-21-2026\",\"14:05:33\",\"WORD\",\"R--V\",25,88\r\n");
  d.Write("WORD.PAK", kRecord);
  for (const std::string args :
       {"scores > /dev/full", "scores --csv > /dev/full", "scores --chart > /dev/full",
        "export WORD.PAK > /dev/full", "export WORD.PAK -o /dev/full"}) {
    Outcome r = Kestrane(d, args);
    EXPECT_EQ(r.code, 1) << args;
    EXPECT_NE(r.err.find("kestrane: "), std::string::npos) << args << ": " << r.err;
  }
  EXPECT_EQ(Kestrane(d, "scores > out").code, 0);
}

// A line whose end is missing was cut by a crash (or is still being added):
// "88" cut to "8" would read as a good line, so it is never shown.
TEST(CommandWrites, TheScoresNeverShowALastLineCutShort) {
  TempDir d;
  d.Write("SCORE.DAT",
          "\"12-21-2026\",\"14:05:33\",\"WORD\",\"R--V\",25,88\r\n"
          "\"12-22-2026\",\"14:05:33\",\"WORD\",\"R--V\",25,8");
  Outcome r = Kestrane(d, "scores --csv > out");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(d.Read("out").find("2026-12-21"), std::string::npos) << d.Read("out");
  EXPECT_EQ(d.Read("out").find("2026-12-22"), std::string::npos) << d.Read("out");
  EXPECT_NE(r.err.find("skipped 1 damaged line (2)"), std::string::npos) << r.err;
}

TEST(CommandWrites, ExportRefusesToWriteOverThePakOrAnyPak) {
  TempDir d;
  d.Write("WORD.PAK", kRecord);
  d.Write("OTHER.PAK", kRecord + kRecord);
  ASSERT_EQ(::symlink("WORD.PAK", d.Path("cards.tsv").c_str()), 0);
  ASSERT_EQ(::link(d.Path("WORD.PAK").c_str(), d.Path("hard.txt").c_str()), 0);
  for (const std::string out :
       {"WORD.PAK", "./WORD.PAK", "word.pak", "OTHER.PAK", "NEW.PAK", "cards.tsv", "hard.txt"}) {
    Outcome r = Kestrane(d, "export WORD.PAK -o " + out);
    EXPECT_EQ(r.code, 1) << out;
    EXPECT_FALSE(r.err.empty()) << out;
  }
  EXPECT_EQ(d.Read("WORD.PAK"), kRecord);
  EXPECT_EQ(d.Read("OTHER.PAK"), kRecord + kRecord);
  EXPECT_FALSE(d.Exists("NEW.PAK"));
  EXPECT_FALSE(d.Exists("word.pak"));
  EXPECT_EQ(Kestrane(d, "export WORD.PAK -o cards.txt").code, 0);
  EXPECT_NE(d.Read("cards.txt").find("Jesus wept."), std::string::npos);
}

}  // namespace
}  // namespace kestrane
