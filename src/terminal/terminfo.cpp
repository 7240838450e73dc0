#include "terminal/terminfo.hpp"

#include <unistd.h>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace kestrane::terminal {

bool CanDrawScreens() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  const char* cup = tigetstr("cup");
  bool addressable = cup && cup != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  return addressable;
}

}  // namespace kestrane::terminal
