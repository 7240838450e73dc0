// The start-up steps and the total reset, shared by every flow that resets.
#pragma once

#include "base/cp437.hpp"
#include "state/program.hpp"

namespace kestrane {

void PrepareConsole(Program& p);
void PrepareTables(Program& p);
void PrepareMenu(Program& p);
// Discards all program state, closes every file, removes both traps.
void FullReset(Program& p);
// Opens the score log for appending and closes it: creates a missing one.
void EnsureScoreLog(Program& p);
// The PAK file is closed if it is open.
void ClosePakFile(Program& p);
using console::UpperCase;

}  // namespace kestrane
