/*
 * Checks the edit menu and its PAK list by entering from the main menu with "4" and feeding
 * further keys. Choice 1 leads to the list, which Esc leaves, and choice 4 leads to the main menu.
 * A true scriptEnded means the program was still waiting when the keys ran out; false means it
 * ended by itself.
 */
#include <gtest/gtest.h>

#include "editor/editor.hpp"
#include "editor_fixture.hpp"

namespace kestrane::editor {
namespace {

using console::key::Esc;
using testing::ShowsEditMenu;
using testkit::Bench;
using testkit::Colors;

TEST(EditMenu, DrawnAsTheMenuOfTheEditor) {
  Bench b;
  b.hp.Keys({"4"});
  b.RunFromMenu();
  ASSERT_TRUE(ShowsEditMenu(b)) << b.Dump();
  struct Item {
    int row;
    const char* text;
  };
  for (auto [row, text] : {Item{10, " 1  Show Memory Packs (PAKs) On Disk "},
                           Item{12, " 2  ADD TO or CREATE NEW Bible PAKs "},
                           Item{14, " 3  REVIEW and EDIT Exisiting PAKs "},
                           Item{16, " 4  RETURN To The MAIN Program "}}) {
    std::string t = text;
    // The texts start at column 24 with a blank, which puts the digit at column 25 and the first
    // letter of the item at 28. The two color checks below depend on that layout.
    EXPECT_EQ(b.Text(row, 24, static_cast<int>(t.size())), t) << b.Dump();
    EXPECT_EQ(b.Attr(row, 25), Colors(15, 4)) << row;  // the number box
    EXPECT_EQ(b.Attr(row, 28), Colors(15, 0)) << row;  // the item text
  }
  EXPECT_EQ(b.Attr(4, 33), Colors(0, 7));
  EXPECT_EQ(b.Attr(25, 32), Colors(15, 1));
  EXPECT_EQ(b.Text(1, 1, 1), "┌");
}

// The counters are set to non-zero values first, since a fresh state could pass the zero checks
// without any reset. After the opening "4", no key is a valid choice, so the menu must still be
// there, with no tone heard.
TEST(EditMenu, OnlyTheFourChoicesActAndF1IsAnOrdinaryKey) {
  Bench b;
  b.program.st.MissedCountRV = 3;  // left over from a drill
  b.program.st.CardCount = 10;
  b.hp.Keys({"4", "5", "0", Esc, "\r", console::key::F1, console::key::Up, "a"});
  b.RunFromMenu();
  EXPECT_TRUE(ShowsEditMenu(b)) << b.Dump();
  EXPECT_TRUE(b.hp.AudibleTones().empty());
  EXPECT_FALSE(b.con.f1Trap);
  EXPECT_TRUE(b.program.st.ErrorTrapInstalled);
  // Entering the editor discarded the drill's state.
  EXPECT_EQ(b.program.st.MissedCountRV, 0);
  EXPECT_EQ(b.program.st.CardCount, 0);
}

// F1 is pressed on both sides of the switch. Before choice 4 it does nothing and the next "4"
// still works; once the main menu is up the trap is on, and the same key ends the program.
TEST(EditMenu, ChoiceFourPreparesAndEntersTheMainMenuWhereF1LeavesAgain) {
  Bench b;
  b.hp.Keys({"4", console::key::F1, "4"});
  b.RunFromMenu();
  EXPECT_TRUE(b.ScreenHas("M A I N   M E N U")) << b.Dump();
  EXPECT_EQ(b.program.st.RunMode, RunModeKind::Drill);
  EXPECT_TRUE(b.con.f1Trap);

  Bench again;
  again.hp.Keys({"4", "4", console::key::F1});
  again.RunFromMenu();
  EXPECT_FALSE(again.scriptEnded);  // F1 ran the exit routine and ended the program
  EXPECT_FALSE(again.result.farewell.empty());
}

// An empty PAK is listed as well, while other extensions are left out. Names are padded to eight
// characters before the extension, so "FIRST" is followed by three blanks. The first run stops
// with the list still up, because "x" and Enter don't leave it.
TEST(PakList, ListsThePaksAndWaitsForEsc) {
  Bench b;
  b.dir.Write("FIRST.PAK", std::string(441, ' '));
  b.dir.Write("SECOND.PAK", "");
  b.dir.Write("NOTES.TXT", "x");
  b.hp.Keys({"4", "1", "x", "\r"});
  b.RunFromMenu();
  EXPECT_TRUE(b.ScreenHas("FIRST   .PAK")) << b.Dump();
  EXPECT_TRUE(b.ScreenHas("SECOND  .PAK"));
  EXPECT_FALSE(b.ScreenHas("NOTES"));
  EXPECT_TRUE(b.ScreenHas("Bytes free"));
  EXPECT_EQ(b.Text(25, 33, 18), "Press ESC For Menu");
  EXPECT_FALSE(ShowsEditMenu(b));

  Bench esc;
  esc.hp.Keys({"4", "1", "x", Esc});
  esc.RunFromMenu();
  EXPECT_TRUE(ShowsEditMenu(esc)) << esc.Dump();
}

// With nothing to list, the free space line is missing too, but the prompt must still appear and
// Esc must still work.
TEST(PakList, WithNoPakOnDiskTheScreenStillWaitsForEsc) {
  Bench b;
  b.hp.Keys({"4", "1"});
  b.RunFromMenu();
  EXPECT_TRUE(b.scriptEnded);  // still running, not ended by the failure
  EXPECT_EQ(b.Text(25, 33, 18), "Press ESC For Menu") << b.Dump();
  EXPECT_FALSE(b.ScreenHas("Bytes free"));

  Bench esc;
  esc.hp.Keys({"4", "1", Esc});
  esc.RunFromMenu();
  EXPECT_TRUE(ShowsEditMenu(esc)) << esc.Dump();
}

}  // namespace
}  // namespace kestrane::editor
