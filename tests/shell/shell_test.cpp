#include "shell/shell.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include "console/keys.hpp"
#include "console/window.hpp"
#include "testkit.hpp"

namespace kestrane {
namespace {

using console::ToneEvent;
using testkit::Bench;
using testkit::Colors;
namespace key = console::key;

const ToneEvent kRefusal{60, 3};

TEST(TitleScreen, DrawsTheFrameLettersAndTextsThenWaits) {
  Bench b;
  b.Run();
  ASSERT_TRUE(b.scriptEnded);
  EXPECT_EQ(b.Text(25, 30, 25), "Press Any Key to Continue") << b.Dump();
  EXPECT_EQ(b.Text(1, 1, 1), "┌");
  EXPECT_EQ(b.Text(16, 4, 1), "┌");  // the publisher box
  // The letters: white-on-white cells in the band of rows 3-13, columns 3-77,
  // nothing of them outside it.
  int white = 0;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      if (b.Attr(r, c) == 127) {
        ++white;
        EXPECT_TRUE(r >= 3 && r <= 13 && c >= 3 && c <= 77) << r << "," << c;
      }
  EXPECT_GT(white, 300);
  // Texts of their exact lengths, in their colours.
  for (int r = 17; r <= 20; ++r) {
    EXPECT_EQ(b.Attr(r, 5), Colors(0, 7));
    EXPECT_EQ(b.Attr(r, 75), Colors(0, 7));
  }
  EXPECT_NE(b.Text(23, 14, 56).find("Version "), std::string::npos);
  EXPECT_EQ(b.Attr(24, 4), Colors(15, 1));
  EXPECT_TRUE(b.hp.tones.empty());
}

TEST(TitleScreen, AnyKeyIncludingF1ContinuesWithAClickAndTypeAheadIsDropped) {
  Bench b;
  // A key typed before the title stands: it must not skip the screen.
  b.hp.Burst({"q", "7"});
  b.Call([](Program& p) { p.con.WaitForKey(); });  // takes "q", leaves "7" waiting
  b.hp.Keys({key::F1});
  b.Run();
  EXPECT_EQ(b.Text(3, 33, 17), "M A I N   M E N U") << b.Dump();
  EXPECT_EQ(b.hp.tones, (std::vector<ToneEvent>{{500, 0.01}, {100, 0}}));
  EXPECT_TRUE(b.scriptEnded);  // F1 only continued; it did not end the program
}

TEST(MainMenu, DrawnCellByCell) {
  Bench b;
  b.RunFromMenu();
  EXPECT_EQ(b.Text(2, 31, 21), "╒═══════════════════╕") << b.Dump();
  EXPECT_EQ(b.Text(4, 31, 21), "╘═══════════════════╛");
  EXPECT_EQ(b.Attr(3, 33), Colors(0, 7));
  EXPECT_EQ(b.Text(7, 16, 1), "╒");
  EXPECT_EQ(b.Text(22, 65, 1), "╛");
  const char* items[] = {" BEGIN KESTRANE DRILL ",          " REVIEW MISSED VERSES/REFS ",
                         " PRINTOUT SELECTED MEMORY PAKs ", " EDIT or CREATE MEMORY PAKs ",
                         " REVIEW OF PREVIOUS SCORES ",     " ERASE ALL PREVIOUS SCORES ",
                         " EXIT KESTRANE PROGRAM "};
  for (int k = 1; k <= 7; ++k) {
    int row = 6 + 2 * k;
    EXPECT_EQ(b.Text(row, 24, 3), " " + std::to_string(k) + " ");
    EXPECT_EQ(b.Attr(row, 25), Colors(15, 4));
    std::string text = items[k - 1];
    EXPECT_EQ(b.Text(row, 27, static_cast<int>(text.size())), text);
    EXPECT_EQ(b.Attr(row, 27), Colors(15, 0));
  }
  EXPECT_EQ(b.Text(25, 32, 20), "Press Your Selection");
  EXPECT_EQ(b.Attr(25, 32), Colors(15, 1));
  EXPECT_FALSE(b.con.CursorVisible());
}

TEST(MainMenu, RefusedKeysSoundTheToneAndChangeNothing) {
  Bench b;
  b.hp.Keys({"0", "8", "9", "x", key::Enter, key::Esc, key::Up, key::F(2)});
  std::array<console::Cell, 2000> before{};
  b.hp.onKeyWait = [&] {
    if (b.hp.keyReads == 0) before = b.con.Cells();
  };
  b.RunFromMenu();
  EXPECT_EQ(b.hp.AudibleTones(), std::vector<ToneEvent>(8, kRefusal));
  EXPECT_EQ(b.con.Cells(), before);
}

TEST(MainMenu, KeysTypedAheadAreNeverChosen) {
  Bench b;
  b.hp.Burst({"x", "7"}).Keys({"z"});  // "7" is discarded by the menu's wait
  b.Run();
  EXPECT_TRUE(b.scriptEnded);
  EXPECT_EQ(b.hp.AudibleTones(), std::vector<ToneEvent>{kRefusal});
  EXPECT_EQ(b.Text(3, 33, 17), "M A I N   M E N U");
}

TEST(MainMenu, RetestWithNothingMissedShowsTheNoticeAndReadsOn) {
  Bench b;
  b.hp.Keys({"2", "x"});
  b.RunFromMenu();
  EXPECT_EQ(b.Text(10, 24, 34), " NO VERSES/REFS TO BE RETESTED ON ") << b.Dump();
  EXPECT_EQ(b.Attr(10, 24), Colors(15, 4));
  EXPECT_EQ(b.hp.pauses, std::vector<int>{18999});
  EXPECT_EQ(b.hp.AudibleTones(), std::vector<ToneEvent>{kRefusal});  // the menu read on
}

TEST(MainMenu, EnteringReseedsFromTheSecondsOfTheClock) {
  Bench b;
  b.hp.now.tm_sec = 42;
  // Back by ShowMainMenu (a printer that is not ready) and by WaitMenuChoice
  // (nothing to retest): neither seeds again.
  b.hp.printerFailure = 24;
  b.hp.Keys({"3", "y", "2"});
  b.RunFromMenu();
  EXPECT_TRUE(b.ScreenHas(" NO VERSES/REFS TO BE RETESTED ON ")) << b.Dump();
  EXPECT_EQ(b.hp.seeds, std::vector<unsigned>{42});
  // "N" to the printer question enters the menu: seeded again.
  b.hp.now.tm_sec = 7;
  b.hp.Keys({"3", "n"});
  b.Run(Door::WaitMenuChoice);
  EXPECT_EQ(b.hp.seeds, (std::vector<unsigned>{42, 7}));
}

std::vector<std::string> Rows(const Bench& b) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r) rows.push_back(b.Row(r));
  return rows;
}

TEST(ExitRoutine, ChoiceSevenAndF1GiveTheSameClosingVerse) {
  Bench seven, f1;
  seven.hp.Keys({"7"});
  f1.hp.Keys({key::F1});
  seven.RunFromMenu();
  f1.RunFromMenu();
  ASSERT_FALSE(seven.scriptEnded);
  ASSERT_FALSE(f1.scriptEnded);
  EXPECT_EQ(Rows(seven), Rows(f1));
  EXPECT_EQ(seven.Text(8, 22, 37), "The Word of God is living and active.");
  EXPECT_EQ(seven.Text(13, 22, 36), "the heart. (Hebrews 4:12).          ");
  EXPECT_EQ(seven.Attr(8, 22), Colors(14, 0));
  EXPECT_EQ(seven.con.CursorRow(), 15);
  EXPECT_EQ(seven.con.CursorColumn(), 1);
  EXPECT_EQ(seven.con.Foreground(), 7);
  EXPECT_EQ(seven.result.exitCode, 0);
  // The verse, then the blank row the routine's last line end leaves.
  ASSERT_EQ(seven.result.farewell.size(), 7u);
  EXPECT_EQ(seven.result.farewell[0],
            std::string(21, ' ') + "The Word of God is living and active.");
  EXPECT_EQ(seven.result.farewell[5], std::string(21, ' ') + "the heart. (Hebrews 4:12).");
  EXPECT_EQ(seven.result.farewell[6], "");
  EXPECT_EQ(f1.result.farewell, seven.result.farewell);
}

// F1 pressed while the program is busy (here during the notice's pause) is
// acted on, not thrown away with the keys typed ahead.
TEST(ExitRoutine, F1TypedAheadIsNotDiscardedByTheNextKeyWait) {
  Bench b;
  b.hp.Burst({"2", key::F1});
  b.RunFromMenu();
  EXPECT_FALSE(b.scriptEnded) << b.Dump();
  EXPECT_EQ(b.Text(8, 22, 37), "The Word of God is living and active.");
  EXPECT_EQ(b.hp.pauses, std::vector<int>{console::LongPause});
}

TEST(ExitRoutine, F1InTheMiddleOfADrillWritesNoScoreLine) {
  Bench b;
  std::string record(441, ' ');
  record.replace(0, 9, "JOHN 3:16");
  b.dir.Write("WORD.PAK", record + record);
  b.hp.Keys({"1"}).Type("WORD.PAK\r").Keys({"1", "x", "1", key::F1});
  int questions = 0;  // F1 answers the second card's question
  b.hp.onKeyWait = [&] { questions += b.ScreenHas("OR F1 TO EXIT"); };
  b.RunFromMenu();
  EXPECT_FALSE(b.scriptEnded) << b.Dump();
  EXPECT_GE(questions, 2);
  EXPECT_EQ(b.Text(8, 22, 37), "The Word of God is living and active.");
  EXPECT_EQ(b.dir.Read("SCORE.DAT"), "");
}

TEST(ExitRoutine, CtrlCEndsTheProgramTheSameWay) {
  Bench b;
  b.hp.Keys({key::CtrlC});
  b.Run();  // on the title screen, before any trap
  EXPECT_FALSE(b.scriptEnded);
  EXPECT_EQ(b.Text(8, 22, 37), "The Word of God is living and active.");
}

TEST(ErrorTrap, AFailureNoRuleCoversEndsWithItsText) {
  Bench b;
  // The score log cannot be made sure of at start-up: the disk is full.
  b.hp.files.faultHook = [](std::string_view op, std::string_view) {
    if (op == "open") console::RaiseError(61);
  };
  b.hp.Keys({"q"});
  b.Run();
  EXPECT_FALSE(b.scriptEnded);
  EXPECT_EQ(b.Text(1, 1, 9), "Disk full") << b.Dump();
  EXPECT_EQ(b.Text(2, 1, 31), "Hit any key to return to system");
  EXPECT_EQ(b.result.exitCode, 1);
  EXPECT_EQ(b.result.farewell, std::vector<std::string>{"Disk full"});
}

// Thousands of trips round the menu must not grow the stack: run them on a
// thread with a small stack.
TEST(RunLoop, ThousandsOfMenuTripsOnASmallStack) {
  Bench b;
  for (int i = 0; i < 3000; ++i) b.hp.Keys({"6", "N"});
  b.hp.Keys({"7"});
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    static_cast<Bench*>(arg)->RunFromMenu();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &b), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(b.hp.ScriptDone());
  EXPECT_EQ(b.Text(8, 22, 37), "The Word of God is living and active.");
  EXPECT_GE(b.hp.seeds.size(), 3000u);  // every "N" went back through EnterMainMenu
}

}  // namespace
}  // namespace kestrane
