/*
 * Leads from the start of a drill to its first card: reset, PAK selection, then the choice of
 * direction, each step returning the door of the next. DrillSelect clears the statuses and
 * remaining counts that the card loop works on. BuildMissedLists turns the finished statuses into
 * the lists and counts a retest draws from.
 */
#include <algorithm>

#include "console/window.hpp"
#include "drill/drill.hpp"
#include "selection/selection.hpp"
#include "state/prepare.hpp"

namespace kestrane::drill {

using console::DrawWindow;
using console::MakeAttribute;

Door StartDrill(Program& p) {
  p.con.ClearScreen();
  FullReset(p);
  PrepareConsole(p);
  PrepareTables(p);
  PrepareMenu(p);
  return Door::DrillSelect;
}

// Also the door the error trap's "start the selection again" comes back by.
Door DrillSelect(Program& p) {
  pak::SelectAndLoadPak(p);
  p.con.ClearScreen();
  auto& st = p.st;
  // Cards are numbered from 1, so slot 0 stays unused and the extra slot holds the last card.
  st.StatusRV.assign(CardCapacity + 1, NotAsked);
  st.StatusVR.assign(CardCapacity + 1, NotAsked);
  st.RemainingRV = st.CardCount;
  st.RemainingVR = st.CardCount;
  return Door::ChooseDirection;
}

void BuildMissedLists(Program& p) {
  auto& st = p.st;
  // As large as the card table needs: a drill can miss every card.
  st.MissedListRV.clear();
  st.MissedListVR.clear();
  for (int j = 1; j <= st.CardCount; ++j) {
    auto u = static_cast<std::size_t>(j);
    if (u < st.StatusRV.size() && st.StatusRV[u] == Missed)
      st.MissedListRV.push_back(st.CardTable[u]);
    if (u < st.StatusVR.size() && st.StatusVR[u] == Missed)
      st.MissedListVR.push_back(st.CardTable[u]);
  }
  // The count stays fixed as the range of the retest's draw, while the left value falls with each
  // scored entry.
  st.MissedCountRV = st.MissedLeftRV = static_cast<int>(st.MissedListRV.size());
  st.MissedCountVR = st.MissedLeftVR = static_cast<int>(st.MissedListVR.size());
  // One set of flags serves either direction, indexed by MissedIndex from 1: with 3 and 5 missed
  // it gets 6 slots.
  st.RetestDone.assign(static_cast<std::size_t>(std::max(st.MissedCountRV, st.MissedCountVR)) + 1,
                       false);
}

namespace {

void DirectionScreen(Program& p) {
  auto& con = p.con;
  console::DrawFrame(con);
  DrawWindow(con, 8, 26, 7, 30, MakeAttribute(0, 7), 4, 2);
  con.PutAt(10, 29, {0, 7}, " 1 -");
  con.SetColors(1, 7);
  con.PutText(" REFERENCE to VERSE");
  con.PutAt(12, 29, {0, 7}, " 2 -");
  con.SetColors(1, 7);
  con.PutText(" VERSE to REFERENCE");
  con.PutAt(23, 19, {15, 1}, " Press selection to continue, or F1 to exit ");
}

Door Notice(Program& p, int column, const char* text) {
  p.con.PutLineAt(22, column, {15, 1}, text);
  p.con.Pause(console::ShortPause);
  return Door::ShowMainMenu;
}

}  // namespace

Door ChooseDirection(Program& p) {
  auto& st = p.st;
  DirectionScreen(p);
  p.con.FlushKeyboard();
  for (;;) {
    // Read directly: this screen sounds no click.
    std::string k = p.con.WaitForKey();
    if (k != "1" && k != "2") continue;
    bool rv = k == "1";
    st.DrillMode = rv ? Direction::ReferenceToVerse : Direction::VerseToReference;
    // These checks protect DrillLoop: with nothing left, PickCard would never find a card, and a
    // retest would index an empty list.
    if (st.RunMode != RunModeKind::Retest && (rv ? st.RemainingRV : st.RemainingVR) == 0)
      return Notice(p, 19, "You have no selections available");
    if (st.RunMode == RunModeKind::Retest && (rv ? st.MissedLeftRV : st.MissedLeftVR) == 0)
      return Notice(p, 21, "You have no selections to be retested on");
    return Door::DrillLoop;
  }
}

}  // namespace kestrane::drill
