// The program's run loop: from start-up to the end, walking through doors.
#pragma once

#include <string>
#include <vector>

#include "console/console.hpp"
#include "state/program.hpp"

namespace kestrane::shell {

struct RunResult {
  int exitCode = 0;
  // CP437 lines to leave on the normal screen once the terminal has been
  // restored (the closing verse, or a failure's text), written top to bottom.
  std::vector<std::string> farewell;
  // What the system said about a failure that ended the program, for stderr.
  std::string diagnostic;
};

// Runs the whole program on the console, title screen first.
RunResult RunProgram(console::Console& con);

// Walks through doors from `start` until the program ends; the error trap,
// F1 and the signals are applied here.
RunResult RunDoors(Program& p, Door start);

}  // namespace kestrane::shell
