// The reference for start-up time and memory: the least an ncurses program
// does to show one full 80 x 25 framed colour screen and wait for a key.
#include <ncursesw/curses.h>

#include <clocale>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  keypad(stdscr, TRUE);
  curs_set(0);
  start_color();
  init_pair(1, COLOR_WHITE, COLOR_BLUE);
  attron(COLOR_PAIR(1) | A_BOLD);
  for (int r = 0; r < 25; ++r) mvhline(r, 0, ' ', 80);
  mvadd_wch(0, 0, WACS_ULCORNER);
  mvhline_set(0, 1, WACS_HLINE, 78);
  mvadd_wch(0, 79, WACS_URCORNER);
  mvvline_set(1, 0, WACS_VLINE, 23);
  mvvline_set(1, 79, WACS_VLINE, 23);
  mvadd_wch(24, 0, WACS_LLCORNER);
  mvhline_set(24, 1, WACS_HLINE, 78);
  mvadd_wch(24, 79, WACS_LRCORNER);
  mvaddstr(24, 29, "Press Any Key to Continue");
  refresh();
  getch();
  endwin();
  return 0;
}
