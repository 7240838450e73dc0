/*
 * Checks how text, colours and line ends change the cells and cursor of a console screen, how
 * printer output is padded, and how failures get their texts and sites. The screen tests write to
 * a bare Screen and read it back through At and TextAt, with rows and columns counted from 1. The
 * printer test goes through a testkit Bench, which collects the printed characters in a string.
 * The tests share no objects, so their order does not matter.
 */
#include "console/screen.hpp"

#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "console/window.hpp"
#include "testkit.hpp"

namespace kestrane::console {
namespace {

using testkit::FailureOf;

TEST(NumberFormat, SignDigitsAndTrailingBlank) {
  struct Case {
    long value;
    const char* text;
  };
  for (auto [value, text] :
       {Case{7, " 7 "}, Case{-3, "-3 "}, Case{0, " 0 "}, Case{100, " 100 "}, Case{-120, "-120 "}})
    EXPECT_EQ(FormatNumber(value), text) << value;
}

TEST(Screen, TextAdvancesWrapsAndTakesCurrentColours) {
  Screen s;
  s.SetColors(14, 1);
  s.MoveCursor(3, 78);
  // Columns 78 to 80 take "abc"; "d" wraps to row 4, column 1, and leaves the cursor at column 2.
  s.PutText("abcd");
  EXPECT_EQ(s.TextAt(3, 78, 3), "abc");
  EXPECT_EQ(s.TextAt(4, 1, 1), "d");
  EXPECT_EQ(s.CursorRow(), 4);
  EXPECT_EQ(s.CursorColumn(), 2);
  EXPECT_EQ(s.At(3, 78).attr, 0x1E);
  s.SetColors(20, std::nullopt);  // blinking red, background kept
  s.PutNumberLine(-3);
  // Colour 20 is 16 + 4: the 16 becomes the blink bit 0x80, the kept background 1 adds 0x10 and
  // red adds 4, giving 0x94.
  EXPECT_EQ(s.At(4, 2).attr, 0x94);
  EXPECT_EQ(s.TextAt(4, 2, 3), "-3 ");
  EXPECT_EQ(s.CursorRow(), 5);
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(Screen, MoveCursorKeepsOmittedValuesAndRefusesOutOfRange) {
  Screen s;
  s.MoveCursor(10, 20);
  s.MoveCursor(std::nullopt, 5);
  EXPECT_EQ(s.CursorRow(), 10);
  EXPECT_EQ(s.CursorColumn(), 5);
  for (auto [r, c] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
    try {
      s.MoveCursor(r, c);
      ADD_FAILURE() << r << "," << c;
    } catch (const Failure& f) {
      EXPECT_EQ(f.number, 5);
    }
  }
  // A refused move leaves the cursor where the last accepted one put it.
  EXPECT_EQ(s.CursorRow(), 10);
}

TEST(Screen, ClearScreenUsesBackgroundAndHomesCursor) {
  Screen s;
  s.SetColors(14, 4);
  s.MoveCursor(9, 9);
  s.ClearScreen();
  EXPECT_EQ(s.At(25, 80), (Cell{' ', 0x4E}));
  EXPECT_EQ(s.CursorRow(), 1);
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(Screen, LineEndsBelowRow24ScrollTheRowsAbove) {
  Screen s;
  s.MoveCursor(1, 1);
  s.PutText("top");
  s.MoveCursor(25, 1);
  s.PutText("bottom");
  s.MoveCursor(24, 1);
  // The line end on row 24 moves rows 1 to 24 up by one: "last" lands on row 23, "top" is lost,
  // and row 25 stays put.
  s.PutLine("last");
  EXPECT_EQ(s.TextAt(23, 1, 4), "last");
  EXPECT_EQ(s.TextAt(1, 1, 3), "   ");
  EXPECT_EQ(s.TextAt(25, 1, 6), "bottom");
  EXPECT_EQ(s.CursorRow(), 24);
}

TEST(Printer, TabPadsToTheColumnOrStartsANewLineFirst) {
  testkit::Bench b;
  auto& con = b.con;
  con.PrinterTab(21);
  con.PrinterText("ab");
  EXPECT_EQ(con.PrintColumn(), 23);
  con.PrinterTab(23);  // already there: nothing
  con.PrinterTab(5);   // past it: a line end, then blanks
  con.PrinterLine("c");
  EXPECT_EQ(con.PrintColumn(), 1);
  // From column 1, a tab to 21 gives 20 blanks; the tab back to 5 gives a line end and 4 blanks.
  EXPECT_EQ(b.hp.printed, std::string(20, ' ') + "ab\r\n    c\r\n");
}

TEST(Failures, TextsInOnePlace) {
  EXPECT_EQ(FailureText(61), "Disk full");
  EXPECT_EQ(FailureText(75), "Path/File access error");
  EXPECT_EQ(FailureText(5), "Illegal function call");
  EXPECT_EQ(FailureText(999), "Unprintable error 999");
}

TEST(Failures, AtSiteMarksOnlyUnmarkedFailures) {
  // Outside any step a failure has no site; a step marks it and passes it on.
  Failure bare = FailureOf([] { RaiseError(53); });
  EXPECT_EQ(bare.number, 53);
  EXPECT_EQ(bare.site, FailureSite::Unnamed);
  Failure marked = FailureOf([] { AtSite(FailureSite::OpenChosenPak, [] { RaiseError(53); }); });
  EXPECT_EQ(marked.number, 53);
  EXPECT_EQ(marked.site, FailureSite::OpenChosenPak);
  // The innermost step's mark stands.
  Failure inner = FailureOf([] {
    AtSite(FailureSite::OpenChosenPak,
           [] { AtSite(FailureSite::RemoveEmptyPak, [] { RaiseError(64); }); });
  });
  EXPECT_EQ(inner.number, 64);
  EXPECT_EQ(inner.site, FailureSite::RemoveEmptyPak);
  // A step that does not fail gives its value back.
  EXPECT_EQ(AtSite(FailureSite::OpenChosenPak, [] { return 7; }), 7);
}

}  // namespace
}  // namespace kestrane::console
