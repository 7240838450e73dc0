// The score log SCORE.DAT: recording, the review table, the erase dialog.
// Its lines (score_line.hpp) and its reading from the end (score_log.hpp)
// serve the command line and sync too. It uses the key waits of input/ and
// what stands under them.
#pragma once

#include <string_view>

#include "state/program.hpp"

namespace kestrane::scores {

// Appends one line for the drill just finished ("R--V" or "V--R").
void RecordScore(Program& p, std::string_view logText);
Door ScoreTable(Program& p);
Door EmptyScoreTable(Program& p);
Door EraseScores(Program& p);

}  // namespace kestrane::scores
