/*
 * Checks how a verse's words are blanked out as its hint level rises. The word list is found once
 * per card, then passed with the card, a level and a count of words to give back, and the
 * resulting lines are compared with the card's own. One test fixes the exact text at each level,
 * another the interval in days that selects the level, and the last that blanking leaves the
 * layout of a verse of several lines intact.
 */
#include "recall/hints.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp437.hpp"
#include "recall/recall_fixture.hpp"

namespace kestrane::recall {
namespace {

TEST(Hints, LevelsOnPsalm23_1) {
  auto card = testkit::Verse("Psalm 23:1", testkit::Psalm23_1);
  auto words = FindWords(card);
  struct Case {
    int level, extra;
    const char* line;
  };
  // Nine words; the longest go first: shepherd, shall, LORD, want, The,
  // not, is, my, I (LORD before want, The before not: the earlier first).
  for (const auto& c : std::vector<Case>{
           {0, 0, "The LORD is my shepherd; I shall not want."},
           {1, 0, "The L___ is my s_______; I s____ not want."},  // 3 of 9 hidden
           {2, 0, "T__ L___ is my s_______; I s____ not w___."},  // 5 of 9
           {3, 0, "T__ L___ i_ my s_______; I s____ n__ w___."},  // 7 of 9
           {4, 0, "T__ L___ i_ m_ s_______; I s____ n__ w___."},  // first letters only
           {5, 0, "___ ____ __ __ ________; _ _____ ___ ____."},  // no hint
           // One more word each time the key is pressed: the first hidden one.
           {1, 1, "The LORD is my s_______; I s____ not want."},
           {1, 2, "The LORD is my shepherd; I s____ not want."},
           {4, 1, "The L___ i_ m_ s_______; I s____ n__ w___."},
           {5, 2, "The LORD __ __ ________; _ _____ ___ ____."},
           {5, 99, "The LORD is my shepherd; I shall not want."},
       }) {
    auto lines = HintedLines(card, words, c.level, c.extra);
    std::string first = console::Cp437ToUtf8(lines[0]);
    // Drops the padding at the end of the row, so the expected texts need none; a row of spaces
    // alone would become empty, since npos + 1 is 0.
    first.erase(first.find_last_not_of(' ') + 1);
    EXPECT_EQ(first, c.line) << "level " << c.level << ", " << c.extra << " more";
    // The verse fits on the first row, so the others must come back untouched.
    for (int k = 1; k < pak::LineCount; ++k) EXPECT_EQ(lines[k], card.lines[k]);
  }
}

TEST(Hints, LevelFollowsTheScheduledInterval) {
  struct Case {
    std::optional<double> days;
    int level;
  };
  // Each step is tried on both sides, and its lower bound belongs to the higher level: 2.9 days
  // gives 2, 3 days gives 3.
  for (const auto& c : std::vector<Case>{{std::nullopt, 0},
                                         {0.007, 1},
                                         {0.99, 1},
                                         {1, 2},
                                         {2.9, 2},
                                         {3, 3},
                                         {6.9, 3},
                                         {7, 4},
                                         {20.9, 4},
                                         {21, 5},
                                         {400, 5}})
    EXPECT_EQ(HintLevelForInterval(c.days), c.level) << (c.days ? *c.days : -1);
}

TEST(Hints, HiddenWordsKeepTheirPlaceOnEveryLine) {
  auto card = testkit::Verse(
      "Psalm 23:4",
      "Yea, though I walk through the valley of the shadow of death, I will fear no evil: for "
      "thou art with me; thy rod and thy staff they comfort me.");
  auto words = FindWords(card);
  for (int level = 0; level <= NoHintLevel; ++level) {
    auto lines = HintedLines(card, words, level);
    for (int k = 0; k < pak::LineCount; ++k) {
      // Stops the test on a mismatch, because the loop below indexes both rows by the same i.
      ASSERT_EQ(lines[k].size(), card.lines[k].size());
      for (std::size_t i = 0; i < lines[k].size(); ++i)
        if (lines[k][i] != card.lines[k][i]) {
          EXPECT_EQ(lines[k][i], '_') << level;
        }
    }
  }
  // The second row at level 4: 31 characters reach the end of "with", and the colon after "evil"
  // stays.
  EXPECT_EQ(console::Cp437ToUtf8(HintedLines(card, words, 4)[1]).substr(0, 31),
            "f___ n_ e___: f__ t___ a__ w___");
}

}  // namespace
}  // namespace kestrane::recall
