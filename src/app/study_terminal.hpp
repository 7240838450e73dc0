// kestrane study on the real terminal.
#pragma once

#include <string>
#include <vector>

namespace kestrane::app {

// Runs `kestrane study WORDS...` and returns the exit code: 0 done, 1 a
// PAK could not be read or a grade could not be kept, 2 a usage error.
int RunStudyOnTerminal(const std::vector<std::string>& words);

}  // namespace kestrane::app
