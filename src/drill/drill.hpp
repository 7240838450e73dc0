// The drill: setup, the card cycles with self-scoring, its end, the retest.
// It uses the PAK selection and the score log, and what stands under them.
#pragma once

#include "state/program.hpp"

namespace kestrane::drill {

Door StartDrill(Program& p);
Door DrillSelect(Program& p);
Door ChooseDirection(Program& p);
Door DrillLoop(Program& p);
void BuildMissedLists(Program& p);

// correct × 100 / asked, rounded to the nearest whole number, an exact half
// to the even neighbour (1 of 8 is 12, 3 of 8 is 38). asked is at least 1.
int RoundedPercent(int correct, int asked);

}  // namespace kestrane::drill
