/*
 * Implements the score functions without a log: nothing is recorded, and the screens go straight
 * to the main menu.
 */
#include "scores/scores.hpp"

namespace kestrane::scores {
void RecordScore(Program&, std::string_view) {}
Door ScoreTable(Program&) { return Door::EnterMainMenu; }
Door EmptyScoreTable(Program&) { return Door::EnterMainMenu; }
Door EraseScores(Program&) { return Door::EnterMainMenu; }
}  // namespace kestrane::scores
