// kestrane scores: the table, the CSV and the chart of a log that has
// damaged lines among its good ones.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/score_text.hpp"
#include "cli_run.hpp"
#include "testkit.hpp"

namespace kestrane {
namespace {

using testkit::RunKestrane;
using testkit::TempDir;

// Good lines 1-3 and 10; lines 4-9 each damaged in another way.
const std::string kLog =
    "\"12-01-2026\",\"08:00:00\",\"WORD\",\"R--V\",25,40\r\n"
    "\"12-02-2026\",\"19:30:05\",\"WORD\",\"V--R\",25,100\r\n"
    "\"12-03-2026\",\"08:00:00\",\"START\",\"R--V\",5,0\r\n"
    "\"12-04-2026\",\"08:0\r\n"                                         // cut short by a crash
    "\"12-05-2026\",\"08:00:00\",\"WORD\",\"R--V\",25\r\n"              // a field missing
    "\"12-06-2026\",\"08:00:00\",\"WORD\",\"R--V\",xx,88\r\n"           // NUM not a number
    "\"12-07-2026\",\"08:00:00\",\"AVERYLONGNAME\",\"R--V\",25,88\r\n"  // longer than a drill logs
    "\"13-07-2026\",\"08:00:00\",\"WORD\",\"R--V\",25,88\r\n"           // no month 13
    "\"12-08-2026\",\"08:00:00\",\"WORD\",\"R--V\",25,101\r\n"          // over 100%
    "\"12-21-2026\",\"14:05:33\",\"word\",\"R--V\",25,88\r\n";

// Lines are cut at '\n' only, so a '\r' would stay on the end of its line. A newline at the very
// end adds no empty last entry, so the tests can count lines exactly.
std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> lines;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST(Scores, DamagedLinesAreLeftOutAndCountedWithoutShiftingTheRest) {
  cli::ScoreLog log = cli::ReadScoreLog(kLog);
  // Asserted because entries[3] is read below. The damaged lines are numbered from 1 by their
  // place in the log, not among the entries.
  ASSERT_EQ(log.entries.size(), 4u);
  EXPECT_EQ(log.damagedLines, (std::vector<int>{4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(log.entries[3].pak, "WORD");
  EXPECT_EQ(log.entries[3].num, 25);
  EXPECT_EQ(log.entries[3].score, 88);

  TempDir dir;
  dir.Write("SCORE.DAT", kLog);
  auto r = RunKestrane({"scores", "--csv", dir.Path("SCORE.DAT")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "date,time,pak,mode,num,score\n"
            "2026-12-01,08:00:00,WORD,R--V,25,40\n"
            "2026-12-02,19:30:05,WORD,V--R,25,100\n"
            "2026-12-03,08:00:00,START,R--V,5,0\n"
            "2026-12-21,14:05:33,WORD,R--V,25,88\n");
  // The notice goes to standard error and the exit code stays 0, so standard output holds nothing
  // but the heading and the good rows.
  EXPECT_NE(r.err.find("SCORE.DAT: skipped 6 damaged lines (4, 5, 6, 7, 8, 9)"), std::string::npos)
      << r.err;
}

TEST(Scores, TableShowsEveryEntryWithIsoDates) {
  TempDir dir;
  dir.Write("SCORE.DAT", kLog);
  auto r = RunKestrane({"scores", dir.Path("SCORE.DAT")});
  EXPECT_EQ(r.code, 0);
  auto lines = SplitLines(r.out);
  // Two lines stand above the entries, so the four good ones are lines[2] to lines[5].
  ASSERT_EQ(lines.size(), 6u) << r.out;
  EXPECT_EQ(lines[0], "DATE        TIME      BIBLEPAK  MODE    NUM  SCORE");
  EXPECT_EQ(lines[3], "2026-12-02  19:30:05  WORD      V--R     25   100%");
  EXPECT_EQ(lines[4], "2026-12-03  08:00:00  START     R--V      5     0%");
  EXPECT_EQ(lines[5], "2026-12-21  14:05:33  WORD      R--V     25    88%");

  // A name with a comma is quoted for the spreadsheet.
  dir.Write("comma.dat", "\"01-02-2027\",\"08:00:00\",\"A,B\",\"R--V\",3,67\r\n");
  EXPECT_EQ(RunKestrane({"scores", "--csv", dir.Path("comma.dat")}).out,
            "date,time,pak,mode,num,score\n2027-01-02,08:00:00,\"A,B\",R--V,3,67\n");
}

TEST(Scores, ChartDrawsEachPaksScoresInEighthsOfARow) {
  TempDir dir;
  dir.Write("SCORE.DAT", kLog);
  auto r = RunKestrane({"scores", "--chart", dir.Path("SCORE.DAT")});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("skipped 6"), std::string::npos);
  // WORD scored 40, 100 and 88: 32, 80 and 70 eighths of ten rows.
  EXPECT_EQ(r.out,
            "WORD: 3 drills, 2026-12-01 to 2026-12-21; last 88%, best 100%\n"
            "100% │ █\n"
            "     │ █▆\n"
            " 80% │ ██\n"
            "     │ ██\n"
            " 60% │ ██\n"
            "     │ ██\n"
            " 40% │███\n"
            "     │███\n"
            " 20% │███\n"
            "     │███\n"
            "  0% └───\n"
            "      RVR\n"
            "\n"
            "START: 1 drill, 2026-12-03 to 2026-12-03; last 0%, best 0%\n"
            "100% │\n"
            "     │\n"
            " 80% │\n"
            "     │\n"
            " 60% │\n"
            "     │\n"
            " 40% │\n"
            "     │\n"
            " 20% │\n"
            "     │\n"
            "  0% └─\n"
            "      R\n"
            "\n"
            "R: reference to verse, V: verse to reference\n");
}

TEST(Scores, ChartKeepsTheLatestDrillsWhenThereAreMoreThanFit) {
  std::string log;
  // With 64 columns this logs 70 drills, the first six at 100 and the rest at 50. A 50 is 40
  // eighths, five rows of ten, so only those six could put a block in the top row.
  for (int i = 0; i < cli::ChartWidth + 6; ++i)
    log += "\"01-01-2027\",\"08:00:00\",\"WORD\",\"R--V\",25," + std::to_string(i < 6 ? 100 : 50) +
           "\r\n";
  auto chart = cli::ScoreChart(cli::ReadScoreLog(log));
  EXPECT_NE(chart.find("70 drills"), std::string::npos) << chart;
  EXPECT_NE(chart.find("(the latest 64 shown)"), std::string::npos);
  // The six full columns were the oldest: the top row is empty.
  EXPECT_NE(chart.find("100% │\n"), std::string::npos) << chart;
}

// A log that is not there is an error with exit 1; one that is there but empty is a normal answer,
// given on standard output with exit 0.
TEST(Scores, MissingAndEmptyLogs) {
  TempDir dir;
  auto missing = RunKestrane({"scores", dir.Path("SCORE.DAT")});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("SCORE.DAT: No such file"), std::string::npos) << missing.err;

  dir.Write("SCORE.DAT", "");
  auto empty = RunKestrane({"scores", "--chart", dir.Path("SCORE.DAT")});
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.out, "No drills recorded yet.\n");
  EXPECT_TRUE(empty.err.empty());
}

// The log fed in pieces of any size reads as the whole log does; a line
// longer than any good one is damaged without being held.
TEST(Scores, TheLogReadInPiecesIsTheLogReadWhole) {
  const std::string log =
      kLog + std::string(5000, 'x') + "\r\n" +
      "\"01-02-2027\",\"08:00:00\",\"WORD\",\"R--V\",25,50";  // cut: no line end
  cli::ScoreLog whole = cli::ReadScoreLog(log);
  ASSERT_EQ(whole.entries.size(), 4u);
  // Single bytes part every "\r\n" and every field; the first piece of 4096 ends inside the run of
  // 5000 x's; the last size feeds the log in one go.
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, log.size()}) {
    SCOPED_TRACE(piece);
    cli::ScoreLogReader reader;
    cli::ScoreChartBuilder chart;
    std::string csv = cli::ScoreCsvHeader();
    auto sink = [&](const cli::LoggedScore& e) {
      csv += cli::ScoreCsvRow(e);
      chart.Add(e);
    };
    for (std::size_t at = 0; at < log.size(); at += piece)
      reader.Feed(std::string_view(log).substr(at, piece), sink);
    reader.Finish(sink);
    EXPECT_EQ(csv, cli::ScoreCsv(whole));
    EXPECT_EQ(chart.Text(), cli::ScoreChart(whole));
    EXPECT_EQ(reader.DamagedCount(), 8);
    EXPECT_EQ(reader.FirstDamagedLines(), (std::vector<long long>{4, 5, 6, 7, 8, 9, 11, 12}));
  }
}

// Of many damaged lines the message names the first ten and counts them all.
TEST(Scores, ManyDamagedLinesAreCountedAndTheFirstTenNamed) {
  std::string log;
  for (int i = 0; i < 25; ++i) log += "damaged\r\n";
  log += "\"01-02-2027\",\"08:00:00\",\"WORD\",\"R--V\",25,50\r\n";
  TempDir dir;
  dir.Write("SCORE.DAT", log);
  auto r = RunKestrane({"scores", dir.Path("SCORE.DAT")});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("skipped 25 damaged lines (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(SplitLines(r.out).size(), 3u) << r.out;
}

}  // namespace
}  // namespace kestrane
