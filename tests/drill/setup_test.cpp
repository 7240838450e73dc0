// The pure pieces and the state rules of the drill, on state set up directly.
#include <gtest/gtest.h>

#include "console/keys.hpp"
#include "drill/drill.hpp"
#include "pak/pak_fixture.hpp"

namespace kestrane::drill {
namespace {

using testkit::Bench;
using testkit::Card;
using testkit::NumberedCards;
namespace key = console::key;

// Exact halves go to the even neighbour: 1 of 8 is 12.5 and gives 12, while 3 of 8 is 37.5 and
// gives 38. Other values go to the nearest whole number, so 119 of 120 gives 99 and not 100.
TEST(RoundedPercent, NearestWithHalvesToTheEvenNeighbour) {
  struct Case {
    int correct, asked, percent;
  } cases[] = {
      {1, 8, 12}, {3, 8, 38}, {5, 8, 62}, {7, 8, 88},  {1, 200, 0},  {3, 200, 2},
      {2, 3, 67}, {1, 3, 33}, {0, 5, 0},  {5, 5, 100}, {22, 25, 88}, {119, 120, 99},
  };
  for (auto [c, a, pct] : cases) EXPECT_EQ(RoundedPercent(c, a), pct) << c << "/" << a;
}

// A bench with a loaded table of these cards and these drill statuses.
void Load(Bench& b, const std::vector<pak::ScriptureCard>& cards,
          const std::vector<std::uint8_t>& rv, const std::vector<std::uint8_t>& vr = {}) {
  // The tables are prepared before anything is stored in them. Cards and statuses are numbered
  // from 1, so vector element 0 goes to slot 1; a status vector shorter than the cards leaves the
  // remaining slots as prepared.
  PrepareTables(b.program);
  auto& st = b.program.st;
  for (std::size_t i = 0; i < cards.size(); ++i) st.CardTable[i + 1] = cards[i];
  st.CardCount = static_cast<int>(cards.size());
  for (std::size_t i = 0; i < rv.size(); ++i) st.StatusRV[i + 1] = rv[i];
  for (std::size_t i = 0; i < vr.size(); ++i) st.StatusVR[i + 1] = vr[i];
}

TEST(BuildMissedLists, CopiesMissedCardsInCardOrderWithNoLimitOf50) {
  Bench b;
  auto cards = NumberedCards(120);
  Load(b, cards, std::vector<std::uint8_t>(120, Missed));
  b.program.st.StatusRV[7] = Known;
  b.program.st.StatusRV[9] = MissedOnRetest;  // already retested: not offered
  b.program.st.StatusVR[5] = Missed;
  BuildMissedLists(b.program);
  const auto& st = b.program.st;
  // Of 120 cards, card 7 is Known and card 9 is MissedOnRetest, which leaves 118.
  EXPECT_EQ(st.MissedCountRV, 118);
  EXPECT_EQ(st.MissedLeftRV, 118);
  EXPECT_EQ(st.MissedListRV[5], cards[5]);
  // The missed lists count from 0, unlike the card table: entry 6 holds card 8, which is element 7
  // of the vector.
  EXPECT_EQ(st.MissedListRV[6], cards[7]);  // 7 and 9 skipped
  EXPECT_EQ(st.MissedListRV[7], cards[9]);
  EXPECT_EQ(st.MissedListRV[117], cards[119]);
  EXPECT_EQ(st.MissedCountVR, 1);
  EXPECT_EQ(st.MissedListVR[0], cards[4]);

  // After a reset no card is loaded and both lists come out empty.
  FullReset(b.program);
  BuildMissedLists(b.program);
  EXPECT_EQ(b.program.st.MissedCountRV + b.program.st.MissedCountVR, 0);
}

TEST(Retest, KeyOneMarksEveryCardOfTheSameKeyTextKeyTwoOnlyTheFirst) {
  // Cards 1 and 3 share a reference; only card 3 was missed.
  auto cards = NumberedCards(3);
  cards[0] = Card("JOHN 3:16", {"first copy"});
  cards[2] = Card("JOHN 3:16", {"second copy"});
  struct Case {
    const char* key;
    std::uint8_t card1, card3;
  } cases[] = {{"1", KnownOnRetest, KnownOnRetest}, {"2", MissedOnRetest, Missed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Bench b;
    Load(b, cards, {Known, Known, Missed});
    auto& st = b.program.st;
    st.RunMode = RunModeKind::Retest;
    st.DrillMode = Direction::ReferenceToVerse;
    // These stand for a finished drill of three cards. They are set to nonzero scores so that the
    // checks below can show that a retest leaves them alone.
    st.AskedCount = 3, st.CorrectCount = 2, st.ScorePercent = 67, st.RemainingRV = 0;
    BuildMissedLists(b.program);
    b.hp.forcedRandom = {0.5, 0.0};
    // "q" brings up the answer, "a" and Esc are ignored there, and the last key scores the card.
    b.hp.Keys({"q", "a", key::Esc, c.key});  // the script ends at the end screen
    b.Run(Door::DrillLoop);
    EXPECT_EQ(b.Text(19, 16, 51), "You have been retested with all missed verses/refs.")
        << b.Dump();
    // Scoring finds cards by their reference text, not by number. Key 1 marks both copies, while
    // key 2 stops at the first match, so card 1 changes although it had been Known and card 3
    // stays Missed.
    EXPECT_EQ(st.StatusRV[1], c.card1);
    EXPECT_EQ(st.StatusRV[2], Known);
    EXPECT_EQ(st.StatusRV[3], c.card3);
    EXPECT_EQ(st.MissedLeftRV, 0);
    EXPECT_EQ(st.AskedCount, 3);
    EXPECT_EQ(st.CorrectCount, 2);
    EXPECT_EQ(st.ScorePercent, 67);
    EXPECT_EQ(b.dir.Read("SCORE.DAT"), "");
  }
}

TEST(Retest, VerseToReferenceMatchesOnLineOneAndShowsTheVerseFirst) {
  auto cards = NumberedCards(2);
  // Card 2 differs in reference and second line but has the same first line as card 1, the text
  // compared in this direction.
  cards[1] = Card("OTHER REF", {"LINE ONE OF 1", "a different verse below"});
  Bench b;
  Load(b, cards, {}, {Missed, Known});
  auto& st = b.program.st;
  st.RunMode = RunModeKind::Retest;
  st.DrillMode = Direction::VerseToReference;
  BuildMissedLists(b.program);
  b.hp.forcedRandom = {0.0, 0.0};
  std::string question;
  b.hp.onKeyWait = [&] {
    // Only the first key wait is recorded, because the answer later fills in the reference on row
    // 7.
    if (question.empty()) question = b.Text(7, 6, 71) + "|" + b.Text(8, 6, 13);
  };
  b.hp.Keys({"q", "1"});
  b.Run(Door::DrillLoop);
  EXPECT_EQ(question, std::string(71, ' ') + "|LINE ONE OF 1");
  EXPECT_EQ(st.StatusVR[1], KnownOnRetest);
  EXPECT_EQ(st.StatusVR[2], KnownOnRetest);  // same line 1
}

}  // namespace
}  // namespace kestrane::drill
