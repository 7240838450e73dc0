// The command-line side of the program: kestrane with arguments.
#pragma once

#include <ostream>

namespace kestrane::cli {

// Runs `kestrane ARGS...` (argc > 1) and returns the exit code: 0 success,
// 1 the command failed, 2 a usage error. Names are used as given: relative
// to the current directory, or absolute.
int RunCommand(int argc, char** argv);
// The same, writing to the streams given instead of stdout and stderr.
int RunCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace kestrane::cli
