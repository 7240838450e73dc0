// The erase dialog: its keys, and the log's bytes after each answer.
#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "console/window.hpp"
#include "scores/scores.hpp"
#include "testkit.hpp"

namespace kestrane::scores {
namespace {

using console::ToneEvent;
using testkit::Bench;
using testkit::Colors;

// Two whole entries with their CR LF; a log that is kept must still equal these bytes.
const std::string kLog =
    "\"12-21-2026\",\"14:05:33\",\"WORD\",\"R--V\",25,88\r\n"
    "\"12-22-2026\",\"09:00:00\",\"JOHN\",\"V--R\",10,100\r\n";

// No keys are scripted, so the run stops at the first wait for a key with the question still on
// the screen.
TEST(EraseScores, TheQuestion) {
  Bench b;
  b.dir.Write("SCORE.DAT", kLog);
  b.Run(Door::EraseScores);
  EXPECT_EQ(b.Text(10, 27, 28), " Do You REALLY want to ERASE") << b.Dump();
  EXPECT_EQ(b.Text(11, 34, 16), "all your scores?");
  EXPECT_EQ(b.Text(13, 31, 20), " Enter <Y>es or <N>o");
  // The text opens with a blank in column 27, so column 28 is the D of "Do".
  EXPECT_EQ(b.Attr(10, 28), Colors(1, 7));
  EXPECT_EQ(b.Attr(12, 40), console::MakeAttribute(0, 7));  // the box
  EXPECT_EQ(b.Text(1, 1, 1), "┌");                          // on the frame
}

TEST(EraseScores, Answers) {
  struct Case {
    std::vector<std::string> keys;
    bool erased;
    int refusals;  // Tone(60, 3) for each key that is neither Y nor N
  };
  const Case cases[] = {
      {{"n"}, false, 0},
      {{"N"}, false, 0},
      {{"x", "y"}, true, 1},
      {{"Y"}, true, 0},
  };
  for (const auto& c : cases) {
    Bench b;
    b.dir.Write("SCORE.DAT", kLog);
    // A second file with the same bytes: erasing must reach SCORE.DAT and leave this one as it is.
    b.dir.Write("SCORE.BAK", kLog);
    int questions = 0;
    // Counts the waits at which the question stands on the screen. For {"x", "y"} that is two: x
    // is refused and the question waits again for y. The wait that follows at the menu or the
    // emptied table shows other text and is not counted.
    b.hp.onKeyWait = [&] {
      if (b.Text(10, 27, 28) == " Do You REALLY want to ERASE") ++questions;
    };
    for (const auto& k : c.keys) b.hp.Keys({k});
    b.Run(Door::EraseScores);
    std::string label = c.keys.back();
    ASSERT_TRUE(b.scriptEnded) << label;
    EXPECT_EQ(b.dir.Read("SCORE.DAT"), c.erased ? "" : kLog) << label;
    // An erased log is an empty file, not a missing one, so its presence is checked apart from its
    // bytes.
    EXPECT_TRUE(b.dir.Exists("SCORE.DAT")) << label;
    EXPECT_EQ(b.dir.Read("SCORE.BAK"), kLog) << label;
    // With no refusals this is an empty list, so an accepted key must sound no tone at all.
    EXPECT_EQ(b.hp.AudibleTones(), std::vector<ToneEvent>(c.refusals, ToneEvent{60, 3})) << label;
    EXPECT_EQ(questions, static_cast<int>(c.keys.size())) << label;
    if (c.erased) {
      // The emptied table waits for its key.
      EXPECT_EQ(b.Text(2, 3, 4), "DATE") << b.Dump();
      EXPECT_EQ(b.Text(1, 40, 1), "┬");
      EXPECT_EQ(b.Row(4), "│" + std::string(78, ' ') + "│");
      EXPECT_FALSE(b.ScreenHas("REALLY"));
    } else {
      EXPECT_TRUE(b.ScreenHas("M A I N   M E N U")) << label << "\n" << b.Dump();
    }
  }
}

TEST(EraseScores, YesWithTheLogAlreadyGoneStillEmptiesIt) {
  Bench b;
  // The y answers the question; the blank is the key that leaves the emptied table for the menu.
  b.hp.Keys({"y", " "});
  b.Run(Door::EraseScores);
  EXPECT_TRUE(b.ScreenHas("M A I N   M E N U")) << b.Dump();
  ASSERT_TRUE(b.dir.Exists("SCORE.DAT"));
  EXPECT_EQ(b.dir.Read("SCORE.DAT"), "");
}

TEST(EraseScores, ADeleteThatFailsEndsTheProgramAndKeepsTheLog) {
  Bench b;
  b.dir.Write("SCORE.DAT", kLog);
  b.hp.files.faultHook = [](std::string_view op, std::string_view) {
    if (op == "delete") console::RaiseError(console::failure::PermissionDenied);
  };
  b.program.st.ErrorTrapInstalled = true;  // as the menu leaves it
  b.hp.Keys({"Y", " "});
  b.Run(Door::EraseScores);
  // The program ended by itself; it did not stop at a wait with its keys used up.
  EXPECT_FALSE(b.scriptEnded);
  EXPECT_EQ(b.result.exitCode, 1);
  EXPECT_TRUE(b.ScreenHas(console::FailureText(console::failure::PermissionDenied))) << b.Dump();
  EXPECT_EQ(b.dir.Read("SCORE.DAT"), kLog);
}

TEST(EraseScores, ALogThatCannotBeMadeAgainEndsTheProgram) {
  // The emptied table keeps the program-wide trap, which has no rule for it.
  Bench b;
  b.dir.Write("SCORE.DAT", kLog);
  int opens = 0;
  b.hp.files.faultHook = [&](std::string_view op, std::string_view name) {
    // The name is tested before the count goes up, so opens of other files do not count. The
    // second open of SCORE.DAT comes after the delete, so what fails is the making of the new log.
    if (op == "open" && name == "SCORE.DAT" && ++opens == 2)
      console::RaiseError(console::failure::PermissionDenied);
  };
  b.program.st.ErrorTrapInstalled = true;  // as the menu leaves it
  b.hp.Keys({"Y", " "});
  b.Run(Door::EraseScores);
  EXPECT_FALSE(b.scriptEnded);
  EXPECT_EQ(b.result.exitCode, 1);
  EXPECT_EQ(b.result.farewell,
            std::vector<std::string>{console::FailureText(console::failure::PermissionDenied)})
      << b.Dump();
  // The delete had already gone through, and the old entries are not put back.
  EXPECT_FALSE(b.dir.Exists("SCORE.DAT"));
}

}  // namespace
}  // namespace kestrane::scores
