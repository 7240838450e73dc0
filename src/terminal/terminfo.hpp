// What the terminal's description says it can do, asked before curses
// starts, so a refused terminal is left exactly as it was.
#pragma once

namespace kestrane::terminal {

// True when TERM names a known terminal that can put the cursor on a row
// and column; the screens cannot be drawn on any other.
bool CanDrawScreens();

}  // namespace kestrane::terminal
