/*
 * Both printing doors lead straight back to the main menu.
 */
#include "print/print.hpp"

namespace kestrane::print {
Door StartPrintout(Program&) { return Door::EnterMainMenu; }
Door PrintSelect(Program&) { return Door::EnterMainMenu; }
}  // namespace kestrane::print
