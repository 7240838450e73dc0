// Main-menu choice 6: erasing the score log after a question.
#include "input/question.hpp"
#include "scores/scores.hpp"
#include "state/prepare.hpp"

namespace kestrane::scores {

Door EraseScores(Program& p) {
  if (!input::AskYesNo(p, {{10, 27, " Do You REALLY want to ERASE"},
                           {11, 34, "all your scores?"},
                           {13, 31, " Enter <Y>es or <N>o"}}))
    return Door::EnterMainMenu;
  // Made first so that the delete cannot fail for a missing log; a delete
  // that fails otherwise is the trap's, which ends the program.
  EnsureScoreLog(p);
  p.con.files().Delete(ScoreLogName);
  return Door::EmptyScoreTable;
}

}  // namespace kestrane::scores
