// The command-line side of the program: kestrane with arguments.
#pragma once

namespace kestrane::cli {

// Runs `kestrane ARGS...` (argc > 1) and returns the exit code: 0 success,
// 1 the command failed, 2 a usage error.
int RunCommand(int argc, char** argv);

}  // namespace kestrane::cli
