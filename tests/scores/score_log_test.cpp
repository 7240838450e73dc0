#include "scores/score_log.hpp"

#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "cli/score_text.hpp"
#include "scores/scores.hpp"
#include "testkit.hpp"

namespace kestrane::scores {
namespace {

using testkit::Bench;
using testkit::TempDir;

// A good log line for entry i: its NUM is i, so the order can be checked.
std::string Line(long i, const std::string& name = "WORD") {
  return "\"12-21-2026\",\"14:05:33\",\"" + name + "\",\"R--V\"," + std::to_string(i) + "," +
         std::to_string(i % 101) + "\r\n";
}

std::vector<long> Nums(const std::vector<ScoreEntry>& entries) {
  std::vector<long> out;
  for (const auto& e : entries) out.push_back(e.num);
  return out;
}

std::vector<long> Range(long from, long to) {
  std::vector<long> out;
  for (long i = from; i <= to; ++i) out.push_back(i);
  return out;
}

TEST(ScoreLog, TheMostRecentEntriesOldestFirst) {
  struct Case {
    long lines;
    std::vector<long> expected;
  };
  // 900 lines span many read chunks; a line end falls on a chunk boundary
  // somewhere in there.
  for (const auto& c : {Case{0, {}}, Case{1, {1}}, Case{40, Range(1, 40)}, Case{41, Range(2, 41)},
                        Case{900, Range(861, 900)}}) {
    TempDir d;
    std::string log;
    for (long i = 1; i <= c.lines; ++i) log += Line(i);
    d.Write("SCORE.DAT", log);
    console::FileSystem fs(d.path);
    EXPECT_EQ(Nums(RecentEntries(fs, "SCORE.DAT", TableCapacity)), c.expected) << c.lines;
  }
}

TEST(ScoreLog, ChunkBoundariesFallAnywhereInALine) {
  // An unfinished last line of k bytes moves every chunk boundary by k.
  std::string lines;
  for (long i = 1; i <= 300; ++i) lines += Line(i);
  for (std::size_t k = 0; k <= 50; ++k) {
    TempDir d;
    d.Write("SCORE.DAT", lines + std::string(k, 'q'));
    console::FileSystem fs(d.path);
    EXPECT_EQ(Nums(RecentEntries(fs, "SCORE.DAT", 200)), Range(101, 300)) << k;
  }
}

TEST(ScoreLog, DamagedLinesArePassedOverWithoutDisturbingTheOthers) {
  TempDir d;
  std::string log = Line(1) + "\"12-21-2026\",\"14:0\r\n" + Line(2) + std::string(10000, 'x') +
                    "\r\n" +  // longer than a chunk, no use
                    Line(3) + "\"12-21-2026\",\"14:05:33\",\"WORD\",\"R--V\",zz,88\r\n" + Line(4) +
                    "\n" + Line(5).substr(0, 30);  // the last line cut short
  d.Write("SCORE.DAT", log);
  console::FileSystem fs(d.path);
  EXPECT_EQ(Nums(RecentEntries(fs, "SCORE.DAT", TableCapacity)), Range(1, 4));
  EXPECT_EQ(Nums(RecentEntries(fs, "SCORE.DAT", 2)), Range(3, 4));
}

TEST(ScoreLog, OverLongStretchesAreDroppedNotKept) {
  TempDir d;
  d.Write("SCORE.DAT", std::string(100000, '"') + "\r\n" + Line(7) + std::string(50000, 'y'));
  console::FileSystem fs(d.path);
  EXPECT_EQ(Nums(RecentEntries(fs, "SCORE.DAT", TableCapacity)), std::vector<long>{7});
}

TEST(ScoreLog, StartUpMakesAMissingLogAndLeavesAnExistingOne) {
  // The existing log ends in a line cut short: start-up must not mend it.
  for (const std::string& before : {std::string{}, Line(1) + Line(2).substr(0, 20)}) {
    Bench b;
    if (!before.empty()) b.dir.Write("SCORE.DAT", before);
    b.Run();  // the script ends at the title screen's key
    ASSERT_TRUE(b.scriptEnded);
    ASSERT_TRUE(b.dir.Exists("SCORE.DAT"));
    EXPECT_EQ(b.dir.Read("SCORE.DAT"), before);
  }
}

TEST(RecordScore, AppendsExactlyOneLine) {
  Bench b;
  b.dir.Write("SCORE.DAT", Line(1));
  b.program.st.PakFileName = "word.pak";
  b.program.st.PakRecordCount = 25;
  b.program.st.ScorePercent = 88;
  RecordScore(b.program, "R--V");
  b.program.st.ScorePercent = 100;
  RecordScore(b.program, "V--R");
  EXPECT_EQ(b.dir.Read("SCORE.DAT"),
            Line(1) +
                "\"12-21-2026\",\"14:05:33\",\"WORD\",\"R--V\",25,88\r\n"
                "\"12-21-2026\",\"14:05:33\",\"WORD\",\"V--R\",25,100\r\n");
}

TEST(RecordScore, CreatesAMissingLog) {
  Bench b;
  b.program.st.PakFileName = "PSALMS";
  RecordScore(b.program, "R--V");
  EXPECT_EQ(b.dir.Read("SCORE.DAT"), "\"12-21-2026\",\"14:05:33\",\"PSALMS\",\"R--V\",0,0\r\n");
}

TEST(RecordScore, ANewEntryIsNeverGluedToALineCutShort) {
  // Cut inside its last number, "88" to "8": still the shape of a whole line.
  // Closed with a tab it reads as damaged, here and on the command line.
  const std::string whole = "\"12-21-2026\",\"14:05:33\",\"WORD\",\"R--V\",25,88\r\n";
  const std::string cut = Line(1) + whole.substr(0, whole.find("88") + 1);
  Bench b;
  b.dir.Write("SCORE.DAT", cut);
  b.program.st.PakFileName = "WORD.PAK";
  b.program.st.PakRecordCount = 3;
  RecordScore(b.program, "R--V");
  const std::string log = b.dir.Read("SCORE.DAT");
  EXPECT_EQ(log, cut + "\t\r\n\"12-21-2026\",\"14:05:33\",\"WORD\",\"R--V\",3,0\r\n");
  console::FileSystem fs(b.dir.path);
  EXPECT_EQ(Nums(RecentEntries(fs, "SCORE.DAT", TableCapacity)), (std::vector<long>{1, 3}));
  cli::ScoreLog read = cli::ReadScoreLog(log);
  std::vector<long> nums;
  for (const auto& e : read.entries) nums.push_back(e.num);
  EXPECT_EQ(nums, (std::vector<long>{1, 3}));
  EXPECT_EQ(read.damagedLines, std::vector<int>{2});
  cli::ScoreLogReader pieces;
  nums.clear();
  for (char c : log)
    pieces.Feed({&c, 1}, [&](const cli::LoggedScore& e) { nums.push_back(e.num); });
  pieces.Finish([&](const cli::LoggedScore& e) { nums.push_back(e.num); });
  EXPECT_EQ(nums, (std::vector<long>{1, 3}));
  EXPECT_EQ(pieces.FirstDamagedLines(), std::vector<long long>{2});
}

TEST(RecordScore, AFailedWriteIsRaisedAndLeavesTheLogAsItWas) {
  Bench b;
  b.dir.Write("SCORE.DAT", Line(1));
  b.hp.files.faultHook = [](std::string_view op, std::string_view) {
    if (op == "append") console::RaiseError(console::failure::DiskFull);
  };
  b.program.st.PakFileName = "WORD.PAK";
  try {
    RecordScore(b.program, "R--V");
    FAIL() << "no failure raised";
  } catch (const console::Failure& f) {
    EXPECT_EQ(f.number, console::failure::DiskFull);
  }
  EXPECT_EQ(b.dir.Read("SCORE.DAT"), Line(1));
}

}  // namespace
}  // namespace kestrane::scores
