/*
 * Asks one drawn entry of the missed list and scores it, and shows the closing screen. DrillLoop
 * sets MissedIndex, calls RetestEntry until it gets something other than Redraw, and goes to
 * RetestEndScreen on Finished. RetestDone remembers the entries already scored, and the
 * missed-left count tells when none remain.
 */
#include "console/window.hpp"
#include "drill/cycle.hpp"

namespace kestrane::drill {

namespace {

// The text that identifies a card in a direction: the reference when it is
// asked from the reference, line 1 when it is asked from the verse.
const std::string& KeyText(const pak::ScriptureCard& card, Direction mode) {
  return mode == Direction::ReferenceToVerse ? card.reference : card.lines[0];
}

}  // namespace

RetestStep RetestEntry(Program& p) {
  auto& st = p.st;
  const bool rv = st.DrillMode == Direction::ReferenceToVerse;
  auto done = static_cast<std::size_t>(st.MissedIndex);
  if (done < st.RetestDone.size() && st.RetestDone[done]) return RetestStep::Redraw;

  char key;
  do {
    ClearCardBox(p);
    ShowQuestion(p);
    ShowAnswer(p);
    p.con.FlushKeyboard();
    ShowVersesLeft(p);
    key = AwaitScoreKey(p);
  } while (key == '3');

  const std::string keyText = KeyText(CurrentCard(p), st.DrillMode);
  auto& status = rv ? st.StatusRV : st.StatusVR;
  // List entries are copies without a card number, so the table is searched by key text. If cards
  // 2 and 5 share that text, "1" marks both as known, while "2" marks card 2 and stops.
  for (int j = 1; j <= st.CardCount; ++j) {
    auto u = static_cast<std::size_t>(j);
    if (KeyText(st.CardTable[u], st.DrillMode) != keyText) continue;
    if (key == '1') {
      status[u] = KnownOnRetest;
    } else {
      status[u] = MissedOnRetest;
      break;
    }
  }

  if (done >= st.RetestDone.size()) st.RetestDone.resize(done + 1, false);
  st.RetestDone[done] = true;
  int& left = rv ? st.MissedLeftRV : st.MissedLeftVR;
  --left;
  ShowVersesLeft(p);
  return left == 0 ? RetestStep::Finished : RetestStep::Next;
}

Door RetestEndScreen(Program& p) {
  auto& con = p.con;
  console::DrawWindow(con, 18, 13, 5, 56, console::MakeAttribute(15, 4), 1, 2);
  con.PutLineAt(19, 16, {15, 4}, "You have been retested with all missed verses/refs.");
  con.PutAt(21, 30, {15, 4}, "Press any key for menu ");
  con.SetColors(14, 0);
  con.WaitForKey();
  return Door::ShowMainMenu;
}

}  // namespace kestrane::drill
