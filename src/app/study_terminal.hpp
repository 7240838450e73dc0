// kestrane study on the real terminal.
#pragma once

namespace kestrane::app {

// Runs `kestrane study ARGS...` (argv[1] is "study") and returns the exit
// code: 0 done, 1 a PAK could not be read or a grade could not be kept,
// 2 a usage error.
int RunStudyOnTerminal(int argc, char** argv);

}  // namespace kestrane::app
