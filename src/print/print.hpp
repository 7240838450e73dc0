// Printing a PAK: the printer question, the test line, the printout. It
// uses the PAK selection and what stands under it.
#pragma once

#include "state/program.hpp"

namespace kestrane::print {

// Main-menu choice 3: the printer question, then the test line.
Door StartPrintout(Program& p);
// The PAK selection, the printout, the reset.
Door PrintSelect(Program& p);

// The question; true once the answer is yes, false for no.
bool AskPrinterReady(Program& p);
// The heading and every card of the card table, with the trap out of force.
void PrintCards(Program& p);

}  // namespace kestrane::print
