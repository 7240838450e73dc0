// Printing a PAK: the printer question, the test line, the printout.
#pragma once

#include "state/program.hpp"

namespace kestrane::print {

Door StartPrintout(Program& p);
Door PrintSelect(Program& p);

}  // namespace kestrane::print
