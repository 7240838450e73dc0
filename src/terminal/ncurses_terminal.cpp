#include "terminal/ncurses_terminal.hpp"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/cp437.hpp"
#include "base/failure.hpp"
#include "console/keys.hpp"
#include "terminal/signals.hpp"
#include "terminal/terminfo.hpp"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace kestrane::terminal {

namespace {

using console::Columns;
using console::Rows;
namespace key = console::key;

// Often enough to notice anything the wake pipe could miss; rare enough that
// a program waiting at its menu costs nothing.
constexpr int IdleWakeMs = 500;
constexpr std::chrono::milliseconds PasteGiveUp{1000};

// The terminal's bracketed paste mode: pasted text comes between
// ESC [ 200 ~ and ESC [ 201 ~, so it can be told from typing.
constexpr char PasteOn[] = "\x1b[?2004h";
constexpr char PasteOff[] = "\x1b[?2004l";

void WriteOut(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

void EndCurses() {
  endwin();
  WriteOut(PasteOff);
}

// A stop by SIGTSTP goes through curses' own handler, which gives the
// terminal back; the paste mode is ours to give back. (SIGSTOP cannot be
// caught: the shell takes the terminal as it is, and SIGCONT puts it right.)
void (*cursesStop)(int) = nullptr;
void OnStop(int sig) {
  WriteOut(PasteOff);
  if (cursesStop) cursesStop(sig);
}

void ChainStopHandler() {
  struct sigaction old {};
  if (sigaction(SIGTSTP, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
      old.sa_handler == SIG_DFL || old.sa_handler == SIG_IGN)
    return;
  cursesStop = old.sa_handler;
  struct sigaction sa = old;
  sa.sa_handler = OnStop;
  sigaction(SIGTSTP, &sa, nullptr);
}

void UseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The key strings the terminal's description names, for terminals that send
// something the built-in forms do not know.
std::vector<KeySequence> TerminalKeys() {
  static const std::pair<const char*, std::string> caps[] = {
      {"kcuu1", key::Up},     {"kcud1", key::Down}, {"kcub1", key::Left}, {"kcuf1", key::Right},
      {"kpp", key::PgUp},     {"knp", key::PgDn},   {"khome", key::Home}, {"kend", key::End},
      {"kdch1", key::Delete}, {"kf1", key::F(1)},   {"kf2", key::F(2)},   {"kf3", key::F(3)},
      {"kf4", key::F(4)},     {"kf5", key::F(5)},   {"kf6", key::F(6)},   {"kf7", key::F(7)},
      {"kf8", key::F(8)},     {"kf9", key::F(9)},   {"kf10", key::F(10)},
  };
  std::vector<KeySequence> out;
  for (const auto& [cap, k] : caps) {
    char* s = tigetstr(cap);
    if (s && reinterpret_cast<std::intptr_t>(s) != -1 && s[0] == '\x1b') out.push_back({s, k});
  }
  return out;
}

}  // namespace

NcursesTerminal::NcursesTerminal() {
  UseUtf8Locale();
  // A terminal that cannot address the cursor is refused as an unknown one
  // is, before curses writes anything to it.
  const char* term = std::getenv("TERM");
  const std::string termRefused =
      std::string("cannot use the terminal type \"") + (term ? term : "") + "\"";
  if (!CanDrawScreens()) throw std::runtime_error(termRefused);
  if (!newterm(nullptr, stdout, stdin)) {
    // LINES and COLUMNS, when set, are the size curses takes: a size no
    // terminal has is theirs to blame, not the terminal type's.
    std::string size;
    for (const char* name : {"LINES", "COLUMNS"})
      if (const char* v = std::getenv(name)) size += std::string(" ") + name + "=" + v;
    if (!size.empty())
      throw std::runtime_error("cannot start the screens with the size" + size +
                               " from the environment: unset LINES and COLUMNS, or give the "
                               "terminal's own size");
    throw std::runtime_error(termRefused);
  }
  active_ = true;
  SetCrashCleanup(EndCurses);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Keys are read and decoded here, not by curses; and an update is never
  // cut short because a key is waiting.
  keypad(stdscr, FALSE);
  typeahead(-1);
  set_escdelay(static_cast<int>(EscapeTimeout.count()));
  terminalKeys_ = TerminalKeys();
  SetUpColours();
  curs_set(0);
  cursorState_ = 0;
  ChainStopHandler();
  WriteOut(PasteOn);
  Resize();
}

NcursesTerminal::~NcursesTerminal() {
  Restore();
}

void NcursesTerminal::Restore() {
  if (!active_) return;
  SetCrashCleanup(nullptr);
  curs_set(1);
  endwin();
  WriteOut(PasteOff);
  active_ = false;
}

void NcursesTerminal::SetUpColours() {
  if (!has_colors() || start_color() == ERR) return;
  depth_ = DepthFor(COLORS);
  if (depth_ == ColourDepth::Mono) return;
  // A pair for each of the 128 colour combinations where the terminal has
  // enough; otherwise the 64 of eight colours, pair 0 made black on black.
  pairPerAttribute_ = depth_ != ColourDepth::Eight && COLOR_PAIRS > 128;
  if (!pairPerAttribute_) {
    if (COLOR_PAIRS < 64) {
      depth_ = ColourDepth::Mono;
      return;
    }
    depth_ = ColourDepth::Eight;
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  }
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 8; ++bg) {
      auto attr = static_cast<std::uint8_t>(bg << 4 | fg);
      int pair = PairFor(attr);
      if (pair == 0) continue;
      CellStyle s = StyleFor(attr, depth_);
      init_pair(static_cast<short>(pair), static_cast<short>(s.foreground),
                static_cast<short>(s.background));
    }
}

int NcursesTerminal::PairFor(std::uint8_t attribute) const {
  if (depth_ == ColourDepth::Mono) return 0;
  if (pairPerAttribute_) return 1 + (attribute & 0x0F) * 8 + ((attribute >> 4) & 7);
  CellStyle s = StyleFor(attribute, depth_);
  return s.foreground * 8 + s.background;
}

void NcursesTerminal::PutCell(int index, const console::Cell& cell) {
  CellStyle s = StyleFor(cell.attr, depth_);
  attr_t a = A_NORMAL;
  if (s.bold) a |= A_BOLD;
  if (s.blink) a |= A_BLINK;
  if (s.reverse) a |= A_REVERSE;
  wchar_t text[2] = {static_cast<wchar_t>(console::Cp437ToUnicode(cell.ch)), L'\0'};
  cchar_t cc;
  setcchar(&cc, text, a, static_cast<short>(PairFor(cell.attr)), nullptr);
  // The bottom-right cell makes curses report an error for the cursor it
  // cannot advance; the cell is written all the same.
  mvadd_wch(top_ + index / Columns, left_ + index % Columns, &cc);
}

void NcursesTerminal::Present(const console::Screen& screen) {
  // Continued during long work (a printout): the terminal is taken back
  // before anything is drawn on it.
  if (TakeContinue()) Resume();
  const int row = std::clamp(screen.CursorRow(), 1, Rows);
  const int column = std::clamp(screen.CursorColumn(), 1, Columns);
  lastPresent_ = std::chrono::steady_clock::now();
  // Nothing new: not a byte goes out (a present comes before every printer
  // line, most of them with the screen unchanged).
  if (presented_ && shownValid_ && !tooSmall_ && screen.Cells() == wanted_ && row == cursorRow_ &&
      column == cursorColumn_ && screen.CursorVisible() == cursorVisible_)
    return;
  wanted_ = screen.Cells();
  cursorRow_ = row;
  cursorColumn_ = column;
  cursorVisible_ = screen.CursorVisible();
  presented_ = true;
  Draw();
}

void NcursesTerminal::Update(const console::Screen& screen) {
  if (std::chrono::steady_clock::now() - lastPresent_ < UpdateInterval) return;
  Present(screen);
}

void NcursesTerminal::Draw() {
  if (!active_ || !presented_) return;
  if (tooSmall_) {
    DrawNotice();
    return;
  }
  if (!shownValid_) erase();
  for (int i = 0; i < Rows * Columns; ++i)
    if (!shownValid_ || shown_[i] != wanted_[i]) PutCell(i, wanted_[i]);
  shown_ = wanted_;
  shownValid_ = true;
  int cursor = cursorVisible_ ? 1 : 0;
  if (cursor != cursorState_) curs_set(cursor);
  cursorState_ = cursor;
  if (cursorVisible_) move(top_ + cursorRow_ - 1, left_ + cursorColumn_ - 1);
  refresh();
}

void NcursesTerminal::DrawNotice() {
  static const char* const lines[] = {
      "KESTRANE needs a window of 80 columns by 25 rows.",
      "Please make this window larger;",
      "the screen comes back as it was.",
  };
  erase();
  attrset(COLOR_PAIR(PairFor(0x07)));
  for (int i = 0; i < 3 && i < LINES; ++i) mvaddnstr(i, 0, lines[i], COLS);
  attrset(A_NORMAL);
  if (cursorState_ != 0) curs_set(0);
  cursorState_ = 0;
  refresh();
  shownValid_ = false;
}

void NcursesTerminal::Resize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resize_term(ws.ws_row, ws.ws_col);
  tooSmall_ = LINES < Rows || COLS < Columns;
  top_ = tooSmall_ ? 0 : (LINES - Rows) / 2;
  left_ = tooSmall_ ? 0 : (COLS - Columns) / 2;
  // The terminal may have reflowed or lost what it showed: paint it all.
  shownValid_ = false;
  clearok(curscr, TRUE);
  Draw();
}

void NcursesTerminal::CheckSignals() {
  ThrowIfTerminated();
  if (TakeContinue()) Resume();
  if (TakeResize()) Resize();
}

// Back from a stop: whoever had the terminal meanwhile left it in its own
// modes (cooked, echoing, perhaps on its normal screen). Curses takes it
// again as after a shell escape, and everything is painted anew.
void NcursesTerminal::Resume() {
  if (!active_) return;
  endwin();
  reset_prog_mode();
  WriteOut(PasteOn);
  cursorState_ = -1;
  Resize();
}

void NcursesTerminal::WaitForInput(int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeDescriptor(), POLLIN, 0}};
  int n = poll(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs);
  if (n <= 0) return;  // timed out, or a signal: the caller looks at the flags
  if (fds[1].revents) DrainWake();
  if (fds[0].revents & POLLIN) {
    char buf[256];
    ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
    if (got > 0) {
      pending_.append(buf, static_cast<std::size_t>(got));
      lastByte_ = std::chrono::steady_clock::now();
      return;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  } else if (!(fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    return;
  }
  // The terminal has gone away: nobody is left to answer, so end as a
  // hang-up would.
  throw console::Terminated{SIGHUP};
}

void NcursesTerminal::Decode() {
  auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - lastByte_);
  // A paste whose end never came (its last bytes discarded with the keys
  // typed ahead) is over once its bytes stop coming.
  if (pending_.empty() && paste_ != PasteState::Off && idle >= PasteGiveUp)
    paste_ = PasteState::Off;
  if (pending_.empty()) return;
  auto d = DecodeKeys(pending_, idle, terminalKeys_, paste_);
  pending_.erase(0, d.consumed);
  paste_ = d.paste;
  for (auto& k : d.keys) keys_.push_back(std::move(k));
}

std::optional<std::string> NcursesTerminal::ReadKey(bool wait) {
  for (bool looked = false;; looked = true) {
    CheckSignals();
    Decode();
    if (!keys_.empty()) {
      std::string k = std::move(keys_.front().code);
      lastPasted_ = keys_.front().pasted;
      keys_.pop_front();
      return k;
    }
    if (!wait && looked) return std::nullopt;
    int timeoutMs = 0;
    if (!pending_.empty()) {
      // The rest of a sequence is due within the escape time.
      auto due = lastByte_ + EscapeTimeout - std::chrono::steady_clock::now();
      timeoutMs = std::max<int>(
          1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due).count()));
    } else if (wait) {
      timeoutMs = IdleWakeMs;
    }
    WaitForInput(wait ? timeoutMs : 0);
  }
}

void NcursesTerminal::Flush() {
  if (active_) flushinp();
  tcflush(STDIN_FILENO, TCIFLUSH);
  pending_.clear();
  keys_.clear();
}

void NcursesTerminal::Bell() {
  if (active_) beep();
}

void NcursesTerminal::Sleep(std::chrono::milliseconds duration) {
  auto end = std::chrono::steady_clock::now() + duration;
  for (;;) {
    CheckSignals();
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd fd{WakeDescriptor(), POLLIN, 0};
    if (poll(&fd, fd.fd >= 0 ? 1 : 0, static_cast<int>(left.count())) > 0) DrainWake();
  }
}

bool NcursesTerminal::WaitForDevice(int fd, short events, int timeoutMs) {
  CheckSignals();
  pollfd fds[3] = {{fd, events, 0}, {STDIN_FILENO, POLLIN, 0}, {WakeDescriptor(), POLLIN, 0}};
  int n = poll(fds, 3, timeoutMs);
  if (n > 0 && fds[2].revents) DrainWake();
  CheckSignals();
  if (n > 0 && fds[1].revents) {
    char buf[256];
    ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
      throw console::Terminated{SIGHUP};  // the terminal has gone away
    if (got > 0) {
      pending_.append(buf, static_cast<std::size_t>(got));
      lastByte_ = std::chrono::steady_clock::now();
      Decode();
      auto ctrlC = std::find_if(keys_.begin(), keys_.end(), [](const console::Key& k) {
        return k.code == console::key::CtrlC;
      });
      if (ctrlC != keys_.end()) {
        keys_.erase(ctrlC);
        throw console::ExitRequested{};
      }
    }
  }
  return n > 0 && fd >= 0 && fds[0].revents != 0;
}

}  // namespace kestrane::terminal
