/*
 * Runs the card cycle: a card is drawn at random, its question side shown, then its answer, and
 * the key 1, 2 or 3 scores or repeats it. DrillLoop chooses the drill or the retest branch by
 * RunMode. Both use the same screen functions, which find the card through CurrentCard, so
 * CardIndex (drill) or MissedIndex (retest) must be set before they are called. DrillMode picks
 * between the paired RV and VR fields. A scored card lowers the count left in its direction, and
 * that count reaching zero ends the loop.
 */
#include <algorithm>
#include <cmath>

#include "console/card_box.hpp"
#include "console/window.hpp"
#include "drill/cycle.hpp"
#include "drill/drill.hpp"
#include "input/keywait.hpp"
#include "scores/scores.hpp"
#include "state/prepare.hpp"

namespace kestrane::drill {

using console::DrawWindow;
using console::MakeAttribute;

namespace {

bool ReferenceFirst(const Program& p) {
  return p.st.DrillMode == Direction::ReferenceToVerse;
}
bool Retest(const Program& p) {
  return p.st.RunMode == RunModeKind::Retest;
}

namespace card_box = console::card_box;

void ShowReference(Program& p, const pak::ScriptureCard& card) {
  card_box::DrawReference(p.con, card.reference, card_box::Grey, card_box::Cursor::NextRow);
}

void ShowLines(Program& p, const pak::ScriptureCard& card) {
  card_box::DrawLines(p.con, card.lines, card_box::Cursor::NextRow);
}

void PromptLine(Program& p, int row, const char* text) {
  p.con.PutLineAt(row, 15, {0, 3}, text);
}

// Drawn once per DrillLoop call. The cycles then write over it: the counts on row 2, the card in
// the middle window, the prompts in the lower one.
void DrillScreen(Program& p) {
  auto& con = p.con;
  con.PutAt(2, 1, {1, 7}, std::string(80, ' '));
  DrawWindow(con, 3, 1, 23, 80, MakeAttribute(15, 1), 1, 0);
  DrawWindow(con, 6, 4, 9, 74, MakeAttribute(0, 7), 1, 2);
  DrawWindow(con, 18, 13, 5, 56, MakeAttribute(0, 3), 1, 2);
}

// The draw of cycle step 2 for a drill: cards already scored are drawn again.
void PickCard(Program& p) {
  auto& st = p.st;
  auto& status = ReferenceFirst(p) ? st.StatusRV : st.StatusVR;
  // Redrawing keeps the choice even among the cards not yet asked. It ends only while one is left,
  // which the remaining count guards: ChooseDirection refuses a drill at zero, and AskAndScore
  // reports the last card.
  do {
    st.CardIndex = Draw(p, st.CardCount);
  } while (status[static_cast<std::size_t>(st.CardIndex)] != NotAsked);
}

Door EndDrill(Program& p, const char* logText) {
  auto& con = p.con;
  DrawWindow(con, 18, 13, 5, 56, MakeAttribute(15, 4), 1, 2);
  scores::RecordScore(p, logText);
  con.PutAt(19, 18, {15, 4}, "  You have been quizzed with all verses/refs  ");
  con.PutAt(21, 20, {15, 4}, "      Press any key to return to Menu     ");
  con.SetColors(14, 0);
  // No flush: a key already typed ends the wait at once.
  con.WaitForKey();
  return Door::ShowMainMenu;
}

// Cycle steps 3-6 for one drill card, "3" asking it again. True when this
// score was the direction's last.
bool AskAndScore(Program& p) {
  auto& st = p.st;
  char key;
  do {
    ClearCardBox(p);
    ShowQuestion(p);
    ShowAnswer(p);
    p.con.FlushKeyboard();  // keys typed since the question never score a card
    ShowVersesLeft(p);
    key = AwaitScoreKey(p);
  } while (key == '3');
  // Counted after the repeat loop, so a card shown three times with "3" still adds one. It must
  // also precede ShowScoreLine, which divides by AskedCount.
  ++st.AskedCount;
  if (key == '1') ++st.CorrectCount;
  ShowScoreLine(p);
  auto& status = ReferenceFirst(p) ? st.StatusRV : st.StatusVR;
  // Leaving NotAsked takes the card out of PickCard's draw, so the status and the remaining count
  // must change together. BuildMissedLists later collects the cards marked Missed.
  status[static_cast<std::size_t>(st.CardIndex)] = key == '1' ? Known : Missed;
  int& remaining = ReferenceFirst(p) ? st.RemainingRV : st.RemainingVR;
  --remaining;
  ShowVersesLeft(p);
  return remaining == 0;
}

}  // namespace

int RoundedPercent(int correct, int asked) {
  int scaled = correct * 100;
  int q = scaled / asked;
  // Twice the remainder is compared with asked, so a half is found exactly in whole numbers. 3 of
  // 8: 300 / 8 gives 37 remainder 4, twice is 8, a tie, and odd 37 becomes 38. For 1 of 8 the tie
  // falls on even 12, which stays.
  int twice = 2 * (scaled % asked);
  if (twice > asked || (twice == asked && q % 2 == 1)) ++q;
  return q;
}

int Draw(Program& p, int n) {
  double r = p.con.platform().random.Next();
  int k = static_cast<int>(std::floor(r * n)) + 1;
  // With r = 0.5 and n = 5, k is 3. The clamp catches an r of 1.0, which would give n + 1. The
  // inner max keeps the upper bound from falling below 1, as std::clamp requires; n = 0 therefore
  // gives 1.
  return std::clamp(k, 1, std::max(n, 1));
}

const pak::ScriptureCard& CurrentCard(const Program& p) {
  const auto& st = p.st;
  if (Retest(p)) {
    const auto& list = ReferenceFirst(p) ? st.MissedListRV : st.MissedListVR;
    // MissedIndex counts from 1 but the list from 0, so entry 1 is list[0]. CardTable is indexed
    // by the card number itself.
    return list[static_cast<std::size_t>(st.MissedIndex - 1)];
  }
  return st.CardTable[static_cast<std::size_t>(st.CardIndex)];
}

void ClearCardBox(Program& p) {
  for (int row = card_box::ReferenceRow; row < card_box::RowOfLine(pak::LineCount); ++row)
    p.con.PutLineAt(row, card_box::LineColumn, card_box::Grey, std::string(71, ' '));
}

void ShowQuestion(Program& p) {
  auto& con = p.con;
  const auto& card = CurrentCard(p);
  if (ReferenceFirst(p))
    ShowReference(p, card);
  else
    ShowLines(p, card);
  PromptLine(p, 19, "        SAY VERSE AND REFERENCE OUTLOUD, THEN       ");
  // Blanks the "2 - INCORRECT" line that the previous card's answer left on this row.
  PromptLine(p, 20, std::string(52, ' ').c_str());
  PromptLine(p, 21, "  PRESS ANY KEY TO CHECK YOUR ANSWER, OR F1 TO EXIT ");
  con.PutAt(1, 1, {4, 4}, std::string(80, ' '));
  con.PutLineAt(1, 38, {7, 0}, UpperCase(p.st.PakFileName));
  con.SetColors(0, 7);
  input::AwaitKey(p);  // drops type-ahead: an early key never skips a question
  con.SetColors(14, 0);
}

void ShowAnswer(Program& p) {
  const auto& card = CurrentCard(p);
  PromptLine(p, 19, " 1 - CORRECT You knew the verse...(go to next verse) ");
  PromptLine(p, 20, " 2 - INCORRECT Needs more study...(go to next verse) ");
  PromptLine(p, 21, " 3 - INSTANT review of verse......(repeat the verse) ");
  // The lines are added only when the reference was the question; otherwise ShowQuestion has
  // already put them in the box.
  ShowReference(p, card);
  if (ReferenceFirst(p)) ShowLines(p, card);
}

void ShowVersesLeft(Program& p) {
  auto& con = p.con;
  const auto& st = p.st;
  int left = Retest(p) ? (ReferenceFirst(p) ? st.MissedLeftRV : st.MissedLeftVR)
                       : (ReferenceFirst(p) ? st.RemainingRV : st.RemainingVR);
  if (left == 1)
    con.PutLineAt(2, 61, {1, 7}, " VERSES LEFT = 1 ");
  else
    con.PutAt(2, 61, {1, 7}, "VERSES LEFT = " + console::FormatNumber(left));
}

void ShowScoreLine(Program& p) {
  auto& con = p.con;
  auto& st = p.st;
  st.ScorePercent = RoundedPercent(st.CorrectCount, st.AskedCount);
  using console::FormatNumber;
  constexpr console::Colours kStatus{1, 7};
  con.PutLineAt(2, 1, kStatus, " # ASKED =");
  con.PutLineAt(2, 18, kStatus, " # CORRECT =");
  // This label fills columns 35 to 53 with its trailing blanks, so it must be drawn before the
  // score, which starts at column 52.
  con.PutLineAt(2, 35, kStatus, " CURRENT SCORE =   ");
  con.PutLineAt(2, 11, kStatus, FormatNumber(st.AskedCount));
  con.PutLineAt(2, 30, kStatus, FormatNumber(st.CorrectCount));
  con.PutLineAt(2, 52, kStatus,
                st.ScorePercent == 100 ? "100%" : FormatNumber(st.ScorePercent) + "% ");
}

char AwaitScoreKey(Program& p) {
  for (;;) {
    std::string k = p.con.WaitForKey();
    if (k == "1" || k == "2" || k == "3") return k[0];
  }
}

Door DrillLoop(Program& p) {
  DrillScreen(p);
  // One card cycle per pass; the loop, not recursion, carries the drill on.
  for (;;) {
    ClearCardBox(p);
    if (Retest(p)) {
      RetestStep step;
      do {
        // Each attempt takes two numbers from the random source, and the second picks the entry; a
        // test that forces draws must supply both.
        p.st.CardIndex = Draw(p, p.st.CardCount);
        p.st.MissedIndex = Draw(p, ReferenceFirst(p) ? p.st.MissedCountRV : p.st.MissedCountVR);
        step = RetestEntry(p);
      } while (step == RetestStep::Redraw);
      if (step == RetestStep::Finished) return RetestEndScreen(p);
      continue;
    }
    PickCard(p);
    if (AskAndScore(p)) return EndDrill(p, ReferenceFirst(p) ? "R--V" : "V--R");
  }
}

}  // namespace kestrane::drill
