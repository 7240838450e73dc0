// The review table, driven headlessly on fixture logs.
#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "scores/scores.hpp"
#include "testkit.hpp"

namespace kestrane::scores {
namespace {

using testkit::Bench;
using testkit::Colors;

// The time is the same in each entry. Name and mode go between the quotes as they are, so neither
// may hold a quote itself.
std::string Line(const std::string& date, const std::string& name, const std::string& mode,
                 long num, long score) {
  return "\"" + date + "\",\"14:05:33\",\"" + name + "\",\"" + mode + "\"," + std::to_string(num) +
         "," + std::to_string(score) + "\r\n";
}

// Entry i of a fixture: the day tells the entries apart.
std::string Numbered(int i) {
  // Days run from 1 to 28, which every month has. Entry 1 is 01-02, entry 27 is 01-28, entry 28 is
  // 02-01 and entry 41 is 02-14. Dates stay distinct and valid up to entry 335, which is 12-28;
  // entry 336 would fall in month 13.
  auto two = [](int v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
  return Line(two(1 + i / 28) + "-" + two(1 + i % 28) + "-2026", "WORD", "R--V", 25, 88);
}

std::string Log(int entries) {
  std::string log;
  for (int i = 1; i <= entries; ++i) log += Numbered(i);
  return log;
}

// Skips the opening quote and takes month and day, the part of the date that the table shows:
// "01-02" for entry 1.
std::string DayOf(int i) {
  return Numbered(i).substr(1, 5);
}

// Compared from column 3: a half is 35 columns wide, the divider stands in column 40, and the
// right half starts in column 43, 40 columns after the left one.
const std::string kHeader1 =
    "DATE  TIME  BIBLEPAK MODE NUM SCORE  │  DATE  TIME  BIBLEPAK MODE NUM SCORE";
const std::string kHeader2 =
    "===== ===== ======== ==== === =====  │  ===== ===== ======== ==== === =====";
// A row without entries has no divider in column 40, only the frame at both ends.
const std::string kBlankRow = "│" + std::string(78, ' ') + "│";

// The table as it stands while it waits for its key.
void ShowTable(Bench& b, const std::string& log) {
  b.dir.Write("SCORE.DAT", log);
  b.Run(Door::ScoreTable);
  // A failed ASSERT leaves only this helper; the calling test still goes on to its own checks.
  ASSERT_TRUE(b.scriptEnded);
}

TEST(ScoreTable, FrameAndHeaders) {
  Bench b;
  ShowTable(b, "");
  EXPECT_EQ(b.Text(1, 39, 3), "─┬─") << b.Dump();
  EXPECT_EQ(b.Text(2, 3, 75), kHeader1);
  EXPECT_EQ(b.Text(3, 3, 75), kHeader2);
  EXPECT_EQ(b.Text(2, 40, 1), "│");
  EXPECT_EQ(b.Text(25, 31, 22), "Press Any Key For Menu");
  // The border runs right up to the message, which is set into the bottom line of the frame.
  EXPECT_EQ(b.Text(25, 30, 1), "─");
  for (int r = 4; r <= 24; ++r) EXPECT_EQ(b.Row(r), kBlankRow) << r << "\n" << b.Dump();
  EXPECT_EQ(b.Attr(2, 3), Colors(15, 1));
  EXPECT_EQ(b.Attr(25, 31), Colors(15, 1));
}

TEST(ScoreTable, EntriesFillRowsTwoByTwo) {
  struct Case {
    int entries;
    int firstShown;  // the oldest entry on the table
  };
  // One entry and five leave the last row half filled, 40 fill the table, and 41 push out the
  // oldest.
  for (auto c : {Case{1, 1}, Case{5, 1}, Case{40, 1}, Case{41, 2}}) {
    Bench b;
    ShowTable(b, Log(c.entries));
    int shown = c.entries - c.firstShown + 1;
    // Rounded up, so that an odd last entry has a row of its own: 5 entries take 3 rows, 40 take
    // 20.
    int rows = (shown + 1) / 2;
    for (int k = 0; k < shown; ++k) {
      // Entries go across before they go down: k = 0 is row 4 left, k = 1 is row 4 right, k = 2 is
      // row 5 left.
      int row = 4 + k / 2, column = k % 2 ? 43 : 3;
      EXPECT_EQ(b.Text(row, column, 5), DayOf(c.firstShown + k))
          << c.entries << " entries, entry " << c.firstShown + k << "\n"
          << b.Dump();
    }
    for (int r = 4; r < 4 + rows; ++r) EXPECT_EQ(b.Text(r, 40, 1), "│") << r;
    // With 5 entries the last row is 6, and its right half, columns 41 to 79, must be blank behind
    // the divider.
    if (shown % 2) {
      EXPECT_EQ(b.Text(3 + rows, 41, 39), std::string(39, ' ')) << b.Dump();
    }
    // Even a full table ends at row 23, so row 24 is blank in each case.
    for (int r = 4 + rows; r <= 24; ++r) EXPECT_EQ(b.Row(r), kBlankRow) << r << "\n" << b.Dump();
  }
}

TEST(ScoreTable, EveryFieldAtItsColumn) {
  Bench b;
  // NUM does not end in one fixed column: one or two digits end in column 31 (71 in the right
  // half), three in column 32. So 25 stands in 30-31 and 120 in 30-32.
  ShowTable(b, Line("12-21-2026", "word", "R--V", 25, 88) +
                   Line("01-02-2027", "PSALMS", "V--R", 7, 100) +
                   Line("03-04-2027", "JOHN", "R--V", 120, 5));
  EXPECT_EQ(b.Row(4),
            "│ 12-21 14:05 WORD     R--V  25   88%  │  01-02 14:05 PSALMS   V--R   7  100%  │")
      << b.Dump();
  // NUM 7: its digit in 71; SCORE 100 in 74-76 and the % in 77.
  EXPECT_EQ(b.Text(4, 71, 1), "7");
  EXPECT_EQ(b.Text(4, 73, 5), " 100%");
  // SCORE 5: the digit in 36, the % in 37.
  EXPECT_EQ(b.Text(5, 29, 9), " 120   5%");
  EXPECT_EQ(b.Text(5, 36, 2), "5%");
  EXPECT_EQ(b.Attr(4, 15), Colors(15, 1));
}

TEST(ScoreTable, NothingALogHoldsLeavesItsColumn) {
  Bench b;
  // The name is cut to 8 characters and the mode to 4, so that the fields after them keep their
  // columns.
  ShowTable(b, Line("12-21-2026", "averyveryverylongname", "R--V---x", 999, 100) +
                   Line("12-22-2026", "verylongnametoo", "V--R", 1, 1));
  EXPECT_EQ(b.Row(4),
            "│ 12-21 14:05 AVERYVER R--V  999 100%  │  12-22 14:05 VERYLONG V--R   1    1%  │")
      << b.Dump();
  // What was cut off must not run on into the next row.
  EXPECT_EQ(b.Row(5), kBlankRow);
}

TEST(ScoreTable, ALargePakKeepsEveryDigitOfItsRecordCount) {
  Bench b;
  // Four digits take columns 29 to 32. Five, the most a readable line can have, also take the
  // blank after the mode, so 99999 touches V--R.
  ShowTable(b, Line("12-21-2026", "big", "R--V", 1500, 100) +
                   Line("12-22-2026", "bigger", "V--R", 99999, 5));
  EXPECT_EQ(b.Text(4, 24, 14), "R--V 1500 100%") << b.Dump();
  EXPECT_EQ(b.Text(4, 64, 14), "V--R99999   5%");
}

TEST(ScoreTable, ADamagedLineAmongGoodOnesIsPassedOver) {
  Bench b;
  // Entries 1, 3 and 5 are whole. The two damaged lines between them take no place in the table,
  // so 3 stands beside 1 and 5 starts the next row. The last line breaks off at the opening quote
  // of its name.
  ShowTable(b, Numbered(1) + "\"01-02-2026\",\"14:05:33\",\"WORD\"\r\n" + Numbered(3) +
                   "\"01-04-2026\",\"14:05:33\",\"WORD\",\"R--V\",x,88\r\n" + Numbered(5) +
                   Numbered(6).substr(0, 25));
  EXPECT_EQ(b.Text(4, 3, 5), DayOf(1)) << b.Dump();
  EXPECT_EQ(b.Text(4, 43, 5), DayOf(3));
  EXPECT_EQ(b.Text(5, 3, 5), DayOf(5));
  EXPECT_EQ(b.Text(5, 25, 13), "--V  25   88%");
  EXPECT_EQ(b.Text(5, 41, 39), std::string(39, ' '));
  EXPECT_EQ(b.Row(6), kBlankRow);
}

TEST(ScoreTable, AMissingLogShowsTheEmptyTableAndIsMadeAgain) {
  Bench b;
  b.Run(Door::ScoreTable);
  ASSERT_TRUE(b.scriptEnded);
  EXPECT_EQ(b.Text(2, 3, 75), kHeader1) << b.Dump();
  EXPECT_EQ(b.Row(4), kBlankRow);
  ASSERT_TRUE(b.dir.Exists("SCORE.DAT"));
  EXPECT_EQ(b.dir.Read("SCORE.DAT"), "");
}

TEST(ScoreTable, FailuresAreTheScreensOwn) {
  // Failure 62 would be the damaged-PAK message under the program-wide trap,
  // 70 the end of the program; here both are said in the table and the menu
  // follows the key.
  for (int number : {console::failure::InputPastEndOfFile, console::failure::PermissionDenied}) {
    Bench b;
    b.dir.Write("SCORE.DAT", Log(3));
    // Only reading fails; the log can still be opened.
    b.hp.files.faultHook = [number](std::string_view op, std::string_view) {
      if (op == "read") console::RaiseError(number);
    };
    std::string said;
    b.hp.onKeyWait = [&] {
      // Keeps what row 4 says at the first wait, which is the table's; the later wait at the menu
      // must not overwrite it.
      if (said.empty()) said = b.Text(4, 3, static_cast<int>(console::FailureText(number).size()));
    };
    b.hp.Keys({" "});
    b.Run(Door::ScoreTable);
    EXPECT_EQ(said, console::FailureText(number));
    EXPECT_TRUE(b.ScreenHas("M A I N   M E N U")) << b.Dump();
    EXPECT_FALSE(b.ScreenHas("Damaged"));
    EXPECT_EQ(b.result.exitCode, 0);
    EXPECT_EQ(b.dir.Read("SCORE.DAT"), Log(3));
  }
}

TEST(ScoreTable, AnyKeyGoesBackToThePreparedMenu) {
  Bench b;
  b.dir.Write("SCORE.DAT", Log(2));
  // The 5 chooses the table and q, a key with no special part here, leaves it.
  b.hp.Keys({"5", "q"});
  b.RunFromMenu();
  ASSERT_TRUE(b.scriptEnded);
  EXPECT_TRUE(b.ScreenHas("M A I N   M E N U")) << b.Dump();
  // The table answers failures by rules of its own, so the program-wide trap must be in force
  // again at the menu.
  EXPECT_TRUE(b.program.st.ErrorTrapInstalled);
  // The choice and the key out each have their click and nothing else.
  EXPECT_TRUE(b.hp.AudibleTones().empty());
  EXPECT_EQ(b.dir.Read("SCORE.DAT"), Log(2));
}

TEST(ScoreTable, ChoiceFiveShowsTheTable) {
  Bench b;
  b.dir.Write("SCORE.DAT", Log(1));
  // No key follows the choice, so the run stops with the table on the screen.
  b.hp.Keys({"5"});
  b.RunFromMenu();
  EXPECT_EQ(b.Text(2, 3, 75), kHeader1) << b.Dump();
  EXPECT_EQ(b.Text(4, 3, 5), DayOf(1));
}

TEST(ScoreTable, ColoursAfterTheTableAre7On0) {
  Bench b;
  b.dir.Write("SCORE.DAT", Log(1));
  b.hp.Keys({" "});
  // Starts as a different door, so that the check passes only if the call really gives the menu.
  Door next = Door::End;
  // Calls the table by itself, so that the colours are seen as it leaves them, before the menu
  // runs.
  b.Call([&](Program& p) { next = ScoreTable(p); });
  EXPECT_EQ(next, Door::EnterMainMenu);
  EXPECT_EQ(b.con.Foreground(), 7);
  EXPECT_EQ(b.con.Background(), 0);
}

}  // namespace
}  // namespace kestrane::scores
