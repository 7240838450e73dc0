// The yes/no question box of the erase and printer questions.
#pragma once

#include <initializer_list>

#include "state/program.hpp"

namespace kestrane::input {

struct QuestionLine {
  int row, column;
  const char* text;
};

// Draws the frame and the question box, writes the lines in 1 on 7 and reads
// keys with AwaitKey until "Y" or "N" (either case); any other key sounds
// Tone(60, 3) and writes the lines again. True for "Y".
bool AskYesNo(Program& p, std::initializer_list<QuestionLine> lines);

}  // namespace kestrane::input
