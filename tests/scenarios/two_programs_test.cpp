// Two copies of the real program in one directory, each in a terminal of
// its own, finishing their drills with the same keystroke round after
// round: every finished drill has its line and neither program fails.
#include <gtest/gtest.h>

#include <string>

#include "support.hpp"
#include "testkit.hpp"
#include "tmux.hpp"

namespace kestrane::scenarios {
namespace {

using testkit::TempDir;

TEST(TwoPrograms, DrillsFinishedAtTheSameMomentEachLeaveTheirLine) {
  REQUIRE_TOOL_OR_SKIP("tmux");
  TempDir d;
  d.Write("ONE.PAK", PakOf({Card("Jude 1:25", {"To the only wise God our Saviour"})}));
  TmuxPane left(d.path), right(d.path);
  const TmuxPane* panes[] = {&left, &right};
  for (auto* t : panes) t->GoTo(testkit::Menu::Main);
  constexpr int Rounds = 6;
  for (int round = 1; round <= Rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (auto* t : panes) {
      t->Keys("1");
      t->Await("name (i.e., WORD.PAK):");
      t->Type("ONE.PAK");
      t->Keys("Enter");
      t->Await("REFERENCE to VERSE");
      t->Keys(round % 2 ? "1" : "2");
      t->Await("PRESS ANY KEY TO CHECK YOUR ANSWER");
      t->Keys("Space");
      t->Await("3 - INSTANT review of verse");
    }
    // The last card scored in both at once: both write their line now.
    left.Keys("1");
    right.Keys("1");
    for (auto* t : panes) {
      t->Await("You have been quizzed with all verses/refs");
      t->Keys("Space");
      t->Await("M A I N   M E N U");
    }
    EXPECT_EQ(WholeScoreLines(d.Read("SCORE.DAT")).size(), static_cast<std::size_t>(2 * round));
  }
  for (auto* t : panes) {
    t->Keys("7");
    EXPECT_EQ(t->AwaitExit(), "0") << t->Screen();
  }
  EXPECT_EQ(d.Read("ONE.PAK"), PakOf({Card("Jude 1:25", {"To the only wise God our Saviour"})}));
  EXPECT_EQ(Listing(d.path), (std::vector<std::string>{"ONE.PAK", "SCORE.DAT"}));
}

}  // namespace
}  // namespace kestrane::scenarios
