#include "terminal/terminfo.hpp"

#include <unistd.h>

#include <cstdint>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace kestrane::terminal {

bool CanDrawScreens() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  const char* cup = tigetstr("cup");
  // tigetstr gives (char*)-1 for a name that is not a string capability.
  bool addressable = cup && reinterpret_cast<std::intptr_t>(cup) != -1;
  del_curterm(cur_term);
  return addressable;
}

}  // namespace kestrane::terminal
