// Whole drills and retests through the real menu, on the headless console.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/failure.hpp"
#include "console/keys.hpp"
#include "console/window.hpp"
#include "pak/pak_fixture.hpp"

namespace kestrane::drill {
namespace {

using console::Screen;
using testkit::Bench;
using testkit::Card;
using testkit::Colors;
using testkit::NumberedCards;
using testkit::PakOf;
using testkit::RowOf;
using testkit::Shots;
using testkit::TextOf;
namespace key = console::key;

const char* kAskPrompt = "  PRESS ANY KEY TO CHECK YOUR ANSWER, OR F1 TO EXIT ";
const char* kKeyLines[] = {
    " 1 - CORRECT You knew the verse...(go to next verse) ",
    " 2 - INCORRECT Needs more study...(go to next verse) ",
    " 3 - INSTANT review of verse......(repeat the verse) ",
};

bool IsQuestion(const Screen& s) {
  return TextOf(s, 21, 15, 52) == kAskPrompt;
}
bool IsAnswer(const Screen& s) {
  return TextOf(s, 21, 15, 53) == kKeyLines[2];
}
std::vector<Screen> Where(const std::vector<Screen>& shots, bool (*pred)(const Screen&)) {
  std::vector<Screen> out;
  for (const auto& s : shots)
    if (pred(s)) out.push_back(s);
  return out;
}

std::string Blank(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

const std::vector<pak::ScriptureCard> kWord = testkit::WordCards();

// The card box as the answer of a reference-to-verse card shows it.
void ExpectWholeCard(const Screen& s, const pak::ScriptureCard& card) {
  EXPECT_EQ(TextOf(s, 7, 36, 15), card.reference) << s.Dump();
  for (int k = 1; k <= 6; ++k)
    EXPECT_EQ(TextOf(s, 7 + k, 6, 70), card.lines[static_cast<std::size_t>(k - 1)]) << k;
}

// A drill of WORD.PAK from the menu, reference to verse: cards drawn 2, (2
// again), 4, 1, 3, scored 1 (after a "3"), 2, 1, 2.
void ScriptReferenceDrill(Bench& b) {
  b.dir.Write("WORD.PAK", PakOf(kWord));
  b.hp.forcedRandom = {0.3, 0.3, 0.99, 0.0, 0.5};
  b.hp.Keys({"1"}).Type("word.pak\r").Keys({"1"});
  b.hp.Keys({"x", "3", "y", "1"});                              // card 2
  b.hp.Keys({"a", "q", key::Enter, key::Left, "0", "4", "2"});  // card 4
  b.hp.Keys({"b", "1"});                                        // card 1
  b.hp.Keys({"c", "2"});                                        // card 3
  b.hp.Keys({"z"});                                             // the end box
}

TEST(DrillFlow, ReferenceToVerseDrillOfAFourCardPak) {
  Bench b;
  Shots shots(b);
  ScriptReferenceDrill(b);
  b.RunFromMenu();
  ASSERT_TRUE(b.scriptEnded);

  auto questions = Where(shots.atKey, IsQuestion);
  auto answers = Where(shots.atKey, IsAnswer);
  ASSERT_EQ(questions.size(), 5u);  // card 2 twice ("3"), then 4, 1, 3
  ASSERT_EQ(answers.size(), 2u + 6u + 1u + 1u);

  // The first question: the reference only, the bars, nothing scored yet.
  const Screen& q = questions[0];
  EXPECT_EQ(TextOf(q, 7, 36, 15), kWord[1].reference) << q.Dump();
  for (int r = 8; r <= 13; ++r) EXPECT_EQ(TextOf(q, r, 6, 71), Blank(71)) << r;
  EXPECT_EQ(q.At(8, 6).attr, Colors(0, 7));
  EXPECT_EQ(TextOf(q, 19, 15, 52), "        SAY VERSE AND REFERENCE OUTLOUD, THEN       ");
  EXPECT_EQ(TextOf(q, 20, 15, 52), Blank(52));
  EXPECT_EQ(q.At(19, 15).attr, Colors(0, 3));
  EXPECT_EQ(TextOf(q, 1, 38, 9), "WORD.PAK ");
  EXPECT_EQ(q.At(1, 38).attr, Colors(7, 0));
  EXPECT_EQ(q.At(1, 1).attr, Colors(4, 4));
  EXPECT_EQ(q.At(1, 80).attr, Colors(4, 4));
  EXPECT_EQ(RowOf(q, 2), Blank(80));
  EXPECT_EQ(q.At(2, 1).attr, Colors(1, 7));
  EXPECT_EQ(TextOf(q, 3, 1, 1), "┌");
  EXPECT_EQ(TextOf(q, 6, 4, 1), "┌");
  EXPECT_EQ(TextOf(q, 18, 13, 1), "┌");

  // Its answer: the three keys and the whole card, "VERSES LEFT" before any score.
  const Screen& a = answers[0];
  for (int k = 0; k < 3; ++k) EXPECT_EQ(TextOf(a, 19 + k, 15, 53), kKeyLines[k]);
  EXPECT_EQ(a.At(20, 15).attr, Colors(0, 3));
  ExpectWholeCard(a, kWord[1]);
  EXPECT_EQ(RowOf(a, 2), Blank(60) + "VERSES LEFT =  4    ");

  // "3" asks the same card again from a cleared box, and counts nothing.
  EXPECT_EQ(TextOf(questions[1], 7, 36, 15), kWord[1].reference);
  EXPECT_EQ(TextOf(questions[1], 8, 6, 70), Blank(70));
  EXPECT_EQ(RowOf(questions[1], 2), Blank(60) + "VERSES LEFT =  4    ");

  // The score line after each key, with both forms of "VERSES LEFT".
  EXPECT_EQ(RowOf(questions[2], 2),
            " # ASKED = 1      # CORRECT = 1    CURRENT SCORE = 100%     VERSES LEFT =  3    ");
  EXPECT_EQ(RowOf(questions[3], 2),
            " # ASKED = 2      # CORRECT = 1    CURRENT SCORE =  50 %    VERSES LEFT =  2    ");
  EXPECT_EQ(RowOf(questions[4], 2),
            " # ASKED = 3      # CORRECT = 2    CURRENT SCORE =  67 %     VERSES LEFT = 1    ");
  EXPECT_EQ(TextOf(questions[2], 7, 36, 15), kWord[3].reference);
  EXPECT_EQ(TextOf(questions[3], 7, 36, 15), kWord[0].reference);
  EXPECT_EQ(TextOf(questions[4], 7, 36, 15), kWord[2].reference);
  // Letters, Enter, arrows, "0" and "4" at the score keys changed nothing.
  for (int i = 2; i < 8; ++i)
    EXPECT_EQ(RowOf(answers[static_cast<std::size_t>(i)], 2), RowOf(answers[2], 2));
  ExpectWholeCard(answers[7], kWord[3]);

  // The end box over the prompt box, the final score line around it.
  const Screen& end = shots.atKey[shots.atKey.size() - 2];
  EXPECT_EQ(TextOf(end, 19, 18, 46), "  You have been quizzed with all verses/refs  ")
      << end.Dump();
  EXPECT_EQ(TextOf(end, 21, 20, 42), "      Press any key to return to Menu     ");
  EXPECT_EQ(end.At(19, 18).attr, Colors(15, 4));
  EXPECT_EQ(end.At(18, 13).attr, console::MakeAttribute(15, 4));
  EXPECT_EQ(RowOf(end, 2),
            " # ASKED = 4      # CORRECT = 2    CURRENT SCORE =  50 %    VERSES LEFT =  0    ");

  // Then the menu, redrawn without a new seed; one line in the log.
  EXPECT_EQ(b.Text(3, 33, 17), "M A I N   M E N U") << b.Dump();
  EXPECT_EQ(b.hp.seeds.size(), 2u);  // the menu's entry and the drill start
  EXPECT_EQ(b.dir.Read("SCORE.DAT"), "\"12-21-2026\",\"14:05:33\",\"WORD\",\"R--V\",4,50\r\n");
  EXPECT_TRUE(b.hp.AudibleTones().empty());
  const auto& st = b.program.st;
  EXPECT_EQ(st.StatusRV[1], Known);
  EXPECT_EQ(st.StatusRV[2], Known);
  EXPECT_EQ(st.StatusRV[3], Missed);
  EXPECT_EQ(st.StatusRV[4], Missed);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(st.StatusVR[static_cast<std::size_t>(j)], NotAsked);
  EXPECT_EQ(st.RemainingVR, 4);
}

TEST(DrillFlow, VerseToReferenceDrillOfEightCardsRoundsAHalfToEven) {
  Bench b;
  Shots shots(b);
  auto cards = NumberedCards(8);
  cards[0] = Card("1 JOHN 1:9", {"If we confess our sins,   ", "", "he is faithful"});
  b.dir.Write("EIGHT.PAK", PakOf(cards));
  for (int i = 0; i < 8; ++i) b.hp.forcedRandom.push_back(i / 8.0);
  b.hp.Keys({"1"}).Type("EIGHT.PAK\r").Keys({"2"});
  b.hp.Keys({" ", "1"});
  for (int i = 1; i < 8; ++i) b.hp.Keys({" ", "2"});
  b.hp.Keys({"z"});
  b.RunFromMenu();
  ASSERT_TRUE(b.scriptEnded);

  auto questions = Where(shots.atKey, IsQuestion);
  auto answers = Where(shots.atKey, IsAnswer);
  ASSERT_EQ(questions.size(), 8u);
  ASSERT_EQ(answers.size(), 8u);
  // The verse is the question, the reference row empty; an empty line is 70
  // blanks in black on white.
  const Screen& q = questions[0];
  EXPECT_EQ(TextOf(q, 7, 6, 71), Blank(71)) << q.Dump();
  EXPECT_EQ(TextOf(q, 8, 6, 70), cards[0].lines[0]);
  EXPECT_EQ(TextOf(q, 9, 6, 70), Blank(70));
  EXPECT_EQ(q.At(9, 40).attr, Colors(0, 7));
  EXPECT_EQ(TextOf(q, 10, 6, 70), cards[0].lines[2]);
  // The answer adds the reference above the verse.
  EXPECT_EQ(TextOf(answers[0], 7, 36, 15), "1 JOHN 1:9     ");
  EXPECT_EQ(TextOf(answers[0], 8, 6, 70), cards[0].lines[0]);
  for (int i = 1; i < 8; ++i)
    EXPECT_EQ(TextOf(questions[static_cast<std::size_t>(i)], 8, 6, 70),
              cards[static_cast<std::size_t>(i)].lines[0]);

  const Screen& end = shots.atKey[shots.atKey.size() - 2];
  EXPECT_EQ(RowOf(end, 2),
            " # ASKED = 8      # CORRECT = 1    CURRENT SCORE =  12 %    VERSES LEFT =  0    ");
  EXPECT_EQ(b.dir.Read("SCORE.DAT"), "\"12-21-2026\",\"14:05:33\",\"EIGHT\",\"V--R\",8,12\r\n");
  for (int j = 1; j <= 8; ++j)
    EXPECT_EQ(b.program.st.StatusRV[static_cast<std::size_t>(j)], NotAsked);
}

TEST(DrillFlow, EarlyKeysNeverSkipAQuestionNorScoreACard) {
  Bench b;
  Shots shots(b);
  b.dir.Write("TWO.PAK", PakOf(NumberedCards(2)));
  b.hp.forcedRandom = {0.0, 0.6};
  b.hp.Keys({"1"}).Type("TWO.PAK\r").Keys({"1"});
  b.hp.Burst({"q", "1", "1"});  // answers card 1's question; the 1s are dropped
  b.hp.Burst({"2", "a", "1"});  // scores card 1; the rest dropped by the next question
  b.hp.Keys({"k"});
  b.hp.Burst({"1", "m"});  // the last score; the waiting "m" ends the end box at once
  b.RunFromMenu();
  ASSERT_TRUE(b.scriptEnded);

  auto questions = Where(shots.atKey, IsQuestion);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(TextOf(questions[1], 7, 36, 15), pak::Fit("REF 2", 15)) << questions[1].Dump();
  EXPECT_EQ(TextOf(questions[1], 2, 1, 13), " # ASKED = 1 ");
  EXPECT_EQ(b.program.st.StatusRV[1], Missed);
  EXPECT_EQ(b.program.st.StatusRV[2], Known);
  EXPECT_EQ(b.Text(3, 33, 17), "M A I N   M E N U") << b.Dump();
  EXPECT_EQ(b.dir.Read("SCORE.DAT"), "\"12-21-2026\",\"14:05:33\",\"TWO\",\"R--V\",2,50\r\n");
}

TEST(DrillFlow, RetestAfterTheDrillAsksEachMissedCardOnceAndKeepsNoScore) {
  Bench b;
  Shots shots(b);
  ScriptReferenceDrill(b);  // cards 3 and 4 missed
  b.hp.Keys({"2", "2"});    // the retest, verse to reference: nothing missed there
  b.hp.Keys({"2", "1"});    // again, reference to verse
  // Entries are [card 3, card 4]; each draw is a card number then an entry.
  b.hp.forcedRandom.insert(b.hp.forcedRandom.end(), {0.7, 0.9, 0.1, 0.6, 0.2, 0.4});
  b.hp.Keys({"k", "x", "3", "k", "1"});  // entry 2 (card 4), "3" once
  b.hp.Keys({"m", "2"});                 // entry 2 drawn again is skipped: entry 1
  b.hp.Keys({"e"});                      // the end screen
  b.hp.Keys({"2"});                      // nothing left to retest
  const std::string log = "\"12-21-2026\",\"14:05:33\",\"WORD\",\"R--V\",4,50\r\n";
  std::size_t shotsBeforeRetest = 0;
  b.hp.onPause = [&](int idle) {
    if (idle == 15000) shots.atPause.push_back(b.con);
    shotsBeforeRetest = shotsBeforeRetest ? shotsBeforeRetest : shots.atKey.size();
  };
  b.RunFromMenu();
  ASSERT_TRUE(b.scriptEnded);

  // The direction with nothing missed: the notice, the short pause, the menu.
  ASSERT_EQ(shots.atPause.size(), 1u);
  EXPECT_EQ(TextOf(shots.atPause[0], 22, 21, 40), "You have no selections to be retested on")
      << shots.atPause[0].Dump();
  EXPECT_EQ(shots.atPause[0].At(22, 21).attr, Colors(15, 1));

  std::vector<Screen> retest(shots.atKey.begin() + static_cast<long>(shotsBeforeRetest),
                             shots.atKey.end());
  auto questions = Where(retest, IsQuestion);
  auto answers = Where(retest, IsAnswer);
  ASSERT_EQ(questions.size(), 3u);  // card 4 twice ("3"), card 3 once
  EXPECT_EQ(TextOf(questions[0], 7, 36, 15), kWord[3].reference) << questions[0].Dump();
  EXPECT_EQ(TextOf(questions[2], 7, 36, 15), kWord[2].reference);
  ExpectWholeCard(answers[0], kWord[3]);
  // The status row holds no score, only the entries left: 2, 2 after "3", then 1.
  EXPECT_EQ(RowOf(answers[0], 2), Blank(60) + "VERSES LEFT =  2    ");
  EXPECT_EQ(RowOf(questions[1], 2), Blank(60) + "VERSES LEFT =  2    ");
  EXPECT_EQ(RowOf(questions[2], 2), Blank(60) + " VERSES LEFT = 1    ");

  const Screen& end = retest[retest.size() - 3];
  EXPECT_EQ(TextOf(end, 19, 16, 51), "You have been retested with all missed verses/refs.")
      << end.Dump();
  EXPECT_EQ(TextOf(end, 21, 30, 23), "Press any key for menu ");
  EXPECT_EQ(end.At(21, 30).attr, Colors(15, 4));
  EXPECT_EQ(RowOf(end, 2), Blank(60) + "VERSES LEFT =  0    ");

  // Nothing missed is left: the menu's own notice, and the drill's counters
  // and log are as the drill left them.
  EXPECT_EQ(b.Text(10, 24, 34), " NO VERSES/REFS TO BE RETESTED ON ") << b.Dump();
  const auto& st = b.program.st;
  EXPECT_EQ(st.StatusRV[4], KnownOnRetest);
  EXPECT_EQ(st.StatusRV[3], MissedOnRetest);
  EXPECT_EQ(st.StatusRV[1], Known);
  EXPECT_EQ(st.AskedCount, 4);
  EXPECT_EQ(st.CorrectCount, 2);
  EXPECT_EQ(st.ScorePercent, 50);
  EXPECT_EQ(st.RemainingRV, 0);
  EXPECT_EQ(b.dir.Read("SCORE.DAT"), log);
  EXPECT_TRUE(b.hp.forcedRandom.empty());
}

TEST(DrillFlow, DirectionScreenIgnoresOtherKeysAndAnEmptyDirectionShowsItsNotice) {
  Bench b;
  Shots shots(b);
  b.dir.Write("TINY.PAK", std::string(100, 'x'));  // less than half a record: no card
  b.hp.Keys({"1"}).Type("TINY.PAK");
  b.hp.Burst({key::Enter, "1"});  // the "1" typed ahead is dropped by the screen
  b.hp.Keys({"3", "x", key::Enter, key::Right, "2"});
  b.RunFromMenu();
  ASSERT_TRUE(b.scriptEnded);

  const Screen& d = shots.atKey[shots.atKey.size() - 6];
  EXPECT_EQ(TextOf(d, 10, 29, 23), " 1 - REFERENCE to VERSE") << d.Dump();
  EXPECT_EQ(TextOf(d, 12, 29, 23), " 2 - VERSE to REFERENCE");
  EXPECT_EQ(d.At(10, 29).attr, Colors(0, 7));
  EXPECT_EQ(d.At(10, 34).attr, Colors(1, 7));
  EXPECT_EQ(TextOf(d, 23, 19, 44), " Press selection to continue, or F1 to exit ");
  EXPECT_EQ(d.At(23, 19).attr, Colors(15, 1));
  EXPECT_EQ(TextOf(d, 8, 26, 1), "╒");

  ASSERT_EQ(shots.atPause.size(), 1u);
  EXPECT_EQ(b.hp.pauses, std::vector<int>{15000});
  EXPECT_EQ(TextOf(shots.atPause[0], 22, 19, 32), "You have no selections available");
  EXPECT_EQ(b.program.st.DrillMode, Direction::VerseToReference);
  EXPECT_EQ(b.Text(3, 33, 17), "M A I N   M E N U");
  EXPECT_EQ(b.hp.seeds.size(), 2u);  // ShowMainMenu: no new seed
  // Only the menu's and the name field's keys made a click; this screen none.
  EXPECT_TRUE(b.hp.AudibleTones().empty());
  EXPECT_EQ(b.hp.tones.size(), 2u);  // the menu key's click and its silence
}

TEST(DrillFlow, AFullPakIsAskedCardByCardExactlyOnce) {
  // The program's own generator: with few cards left the draw repeats until
  // it finds one not yet asked, and it always does.
  Bench b;
  b.dir.Write("FULL.PAK", PakOf(NumberedCards(120)));
  b.hp.Keys({"1"}).Type("FULL.PAK\r").Keys({"1"});
  for (int i = 0; i < 120; ++i) b.hp.Keys({" ", "1"});
  std::vector<std::string> asked;
  b.hp.onKeyWait = [&] {
    if (IsQuestion(b.con)) asked.push_back(TextOf(b.con, 7, 36, 15));
  };
  b.RunFromMenu();
  ASSERT_TRUE(b.scriptEnded);
  ASSERT_EQ(asked.size(), 120u);
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(std::adjacent_find(asked.begin(), asked.end()), asked.end());
  EXPECT_EQ(b.Text(19, 18, 46), "  You have been quizzed with all verses/refs  ") << b.Dump();
  EXPECT_EQ(b.dir.Read("SCORE.DAT"), "\"12-21-2026\",\"14:05:33\",\"FULL\",\"R--V\",120,100\r\n");
}

TEST(DrillFlow, AOneCardDrillEndsOnItsFirstScoreAndAFailedLogEndsTheProgram) {
  struct Case {
    bool diskFull;
  } cases[] = {{false}, {true}};
  for (auto c : cases) {
    SCOPED_TRACE(c.diskFull);
    Bench b;
    b.dir.Write("ONE.PAK", PakOf(NumberedCards(1)));
    if (c.diskFull)
      b.hp.files.faultHook = [](std::string_view op, std::string_view) {
        if (op == "append") console::RaiseError(console::failure::DiskFull);
      };
    b.hp.forcedRandom = {0.99};  // any draw of one card is card 1
    b.hp.Keys({"1"}).Type("ONE.PAK\r").Keys({"2", " ", "1", "z"});
    std::string question, scored;
    b.hp.onKeyWait = [&] {
      if (question.empty() && IsQuestion(b.con)) question = TextOf(b.con, 8, 6, 16);
      if (scored.empty() && b.program.st.AskedCount == 1) scored = RowOf(b.con, 2);
    };
    b.RunFromMenu();
    EXPECT_EQ(question, "LINE ONE OF 1   ");
    if (c.diskFull) {
      // The trap has no rule for it: the failure's text, a key, the end; the
      // end box was never written and the log is as it was.
      EXPECT_FALSE(b.scriptEnded);
      EXPECT_EQ(b.result.farewell, std::vector<std::string>{"Disk full"});
      EXPECT_EQ(b.result.exitCode, 1);
      EXPECT_FALSE(b.ScreenHas("quizzed")) << b.Dump();
      EXPECT_EQ(b.dir.Read("SCORE.DAT"), "");
    } else {
      ASSERT_TRUE(b.scriptEnded);
      EXPECT_EQ(scored,
                " # ASKED = 1      # CORRECT = 1    CURRENT SCORE = 100%     VERSES LEFT =  0    ");
      EXPECT_TRUE(b.ScreenHas("M A I N   M E N U")) << b.Dump();
      EXPECT_EQ(b.dir.Read("SCORE.DAT"), "\"12-21-2026\",\"14:05:33\",\"ONE\",\"V--R\",1,100\r\n");
    }
  }
}

TEST(DrillFlow, NothingIsLeftToRetestAfterAVisitToTheEditor) {
  Bench b;
  ScriptReferenceDrill(b);  // cards 3 and 4 missed
  b.hp.Keys({"4", "4", "2"});
  b.RunFromMenu();
  ASSERT_TRUE(b.scriptEnded);
  EXPECT_EQ(b.Text(10, 24, 34), " NO VERSES/REFS TO BE RETESTED ON ") << b.Dump();
  EXPECT_EQ(b.program.st.CardCount, 0);
}

// ---- the selection's error paths, through the error trap ----

struct Outcome {
  bool menu, selection;
};
Outcome After(Bench& b) {
  return {b.Text(3, 33, 17) == "M A I N   M E N U",
          b.Text(22, 8, 24) == "name (i.e., WORD.PAK):  "};
}

TEST(DrillFlow, RefusedNamesGoBackToTheMenuAndAMissingNameToTheSelection) {
  struct Case {
    const char* typed;
    bool menu;  // else the selection screen again
  } cases[] = {{"\r", true}, {"*.PAK\r", true}, {"W?RD.PAK\r", true}, {"NOSUCH.PAK\r", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Bench b;
    b.dir.Write("WORD.PAK", PakOf(kWord));
    b.hp.Keys({"1"}).Type(c.typed);
    b.RunFromMenu();
    ASSERT_TRUE(b.scriptEnded);
    Outcome o = After(b);
    EXPECT_EQ(o.menu, c.menu) << b.Dump();
    EXPECT_EQ(o.selection, !c.menu);
    EXPECT_EQ(b.dir.Read("WORD.PAK"), PakOf(kWord));
    EXPECT_FALSE(b.dir.Exists("NOSUCH.PAK"));
    EXPECT_TRUE(b.hp.pauses.empty());  // no message on any of these
    EXPECT_EQ(b.result.exitCode, 0);
  }
}

TEST(DrillFlow, ADamagedPakShowsItsMessageThenTheSelectionAgain) {
  Bench b;
  Shots shots(b);
  b.dir.Write("WORD.PAK", PakOf(kWord));
  int opens = 0;
  b.hp.files.faultHook = [&](std::string_view op, std::string_view name) {
    if (op == "open" && name == "WORD.PAK" && opens++ == 0)
      console::RaiseError(console::failure::InputPastEndOfFile);
  };
  b.hp.Keys({"1"}).Type("WORD.PAK\r").Type("WORD.PAK\r");
  b.RunFromMenu();
  ASSERT_TRUE(b.scriptEnded);

  ASSERT_EQ(shots.atPause.size(), 1u);
  const Screen& m = shots.atPause[0];
  EXPECT_EQ(TextOf(m, 12, 10, 67),
            " Your Selected Biblepak has Been Damaged - Recopy from Master Disk ")
      << m.Dump();
  EXPECT_EQ(m.At(12, 10).attr, Colors(7, 4));
  EXPECT_EQ(b.hp.pauses, std::vector<int>{18999});
  // The selection screen comes back with an empty field; the second try loads.
  const Screen& again = shots.atKey[1 + 9];
  EXPECT_EQ(TextOf(again, 22, 32, 12), "............") << again.Dump();
  EXPECT_EQ(TextOf(again, 2, 1, 18), "WORD    .PAK      ");
  EXPECT_EQ(b.Text(10, 29, 23), " 1 - REFERENCE to VERSE") << b.Dump();
  EXPECT_EQ(b.program.st.CardCount, 4);
}

}  // namespace
}  // namespace kestrane::drill
