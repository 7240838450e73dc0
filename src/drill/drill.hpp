// The drill: setup, the card cycles with self-scoring, its end, the retest.
#pragma once

#include "state/program.hpp"

namespace kestrane::drill {

Door StartDrill(Program& p);
Door DrillSelect(Program& p);
Door ChooseDirection(Program& p);
Door DrillLoop(Program& p);
void BuildMissedLists(Program& p);

}  // namespace kestrane::drill
