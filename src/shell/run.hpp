// The program's run loop: from start-up to the end, walking through doors.
#pragma once

#include <string>
#include <vector>

#include "console/console.hpp"

namespace kestrane::shell {

struct RunResult {
  int exitCode = 0;
  // CP437 lines to leave on the normal screen once the terminal has been
  // restored (the closing verse, or a failure's text), written top to bottom.
  std::vector<std::string> farewell;
};

// Runs the whole program on the console, title screen first.
RunResult RunProgram(console::Console& con);

}  // namespace kestrane::shell
