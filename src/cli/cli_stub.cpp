/*
 * Prints a fixed message and returns 2, whatever the arguments.
 */
#include <cstdio>

#include "cli/cli.hpp"

namespace kestrane::cli {
int RunCommand(int, char**) {
  std::fputs("kestrane: no commands yet\n", stderr);
  return 2;
}
}  // namespace kestrane::cli
