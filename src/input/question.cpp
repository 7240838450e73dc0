/*
 * Puts a yes/no question in a window and holds the caller until it is answered.
 */
#include "input/question.hpp"

#include "console/window.hpp"
#include "input/keywait.hpp"

namespace kestrane::input {

bool AskYesNo(Program& p, std::initializer_list<QuestionLine> lines) {
  auto& con = p.con;
  console::DrawFrame(con);
  console::DrawWindow(con, 8, 26, 7, 31, console::MakeAttribute(0, 7), 4, 2);
  for (;;) {
    for (const auto& line : lines) {
      con.PutLineAt(line.row, line.column, {1, 7}, line.text);
    }
    // Type-ahead is discarded on each pass, so a key pressed before the question appeared cannot
    // answer it.
    AwaitKey(p);
    if (p.st.LastKey == "Y") return true;
    if (p.st.LastKey == "N") return false;
    con.Tone(60, 3);
  }
}

}  // namespace kestrane::input
