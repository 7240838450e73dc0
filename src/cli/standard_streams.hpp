// The program's standard output and error as C++ streams, each made when it
// is first asked for. <iostream>'s std::cout and std::cerr are made before
// main in every program that includes it, and the C++ runtime's locales with
// them: the 80 x 25 program, which writes to no stream, would map and touch
// their code and tables at every start.
//
// Like std::cout and std::cerr they write through C's stdout and stderr, so
// what they write keeps its order with what printf writes; errors are
// written at once, after whatever output is waiting.
#pragma once

#include <ostream>

namespace kestrane::cli {

std::ostream& StandardOutput();
std::ostream& StandardError();

}  // namespace kestrane::cli
