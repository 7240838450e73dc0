// Main-menu choice 6: erasing the score log after a question.
#include "console/window.hpp"
#include "input/keywait.hpp"
#include "scores/scores.hpp"
#include "state/prepare.hpp"

namespace kestrane::scores {

Door EraseScores(Program& p) {
  auto& con = p.con;
  console::DrawFrame(con);
  console::DrawWindow(con, 8, 26, 7, 31, console::MakeAttribute(0, 7), 4, 2);
  for (;;) {
    con.MoveCursor(10, 27);
    con.SetColors(1, 7);
    con.PutLine(" Do You REALLY want to ERASE");
    con.MoveCursor(11, 34);
    con.PutLine("all your scores?");
    con.MoveCursor(13, 31);
    con.PutLine(" Enter <Y>es or <N>o");
    input::AwaitKey(p);
    if (p.st.LastKey == "N") return Door::EnterMainMenu;
    if (p.st.LastKey == "Y") break;
    con.Tone(60, 3);
  }
  // Made first so that the delete cannot fail for a missing log; a delete
  // that fails otherwise is the trap's, which ends the program.
  EnsureScoreLog(p);
  con.files().Delete(ScoreLogName);
  return Door::EmptyScoreTable;
}

}  // namespace kestrane::scores
