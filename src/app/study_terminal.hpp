// kestrane study on the real terminal.
#pragma once

#include "base/command_line.hpp"

namespace kestrane::app {

// Runs `kestrane study ...` (its words read against recall::StudyOptions)
// and returns the exit code: 0 done, 1 a PAK could not be read or a grade
// could not be kept, 2 a usage error.
int RunStudyOnTerminal(const console::Args& args);

}  // namespace kestrane::app
