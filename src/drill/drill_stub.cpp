/*
 * Each screen function here leads straight back to the main menu; building the missed lists only
 * zeroes both counts.
 */
#include "drill/drill.hpp"

namespace kestrane::drill {
Door StartDrill(Program&) { return Door::ShowMainMenu; }
Door DrillSelect(Program&) { return Door::ShowMainMenu; }
Door ChooseDirection(Program&) { return Door::ShowMainMenu; }
Door DrillLoop(Program&) { return Door::ShowMainMenu; }
void BuildMissedLists(Program& p) {
  p.st.MissedCountRV = p.st.MissedCountVR = 0;
}
}  // namespace kestrane::drill
