/*
 * Runs a program on a pseudo-terminal and keeps a 25 by 80 picture of its screen in memory. Pump
 * does the reading: it passes what arrives to Feed and then appends it to the transcript. Feed is
 * a byte-by-byte state machine that hands characters to Put and control sequences to Csi, and
 * these two change the grid and the cursor. Nothing reads in the background, so the picture moves
 * on only while a caller is inside a wait or a Send that has to pump. Reap records the exit
 * status, and Running depends on it.
 */
#include "pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kestrane::scenarios {

// ---- Vt ----

Vt::Vt() {
  // A blank cell is a space, not an empty string: Row joins the cells, and empty ones would shift
  // every later column to the left.
  for (auto& row : grid_) row.fill(" ");
}

std::string Vt::Row(int r) const {
  return Text(r, 1, Cols);
}

// Cells off the grid are skipped, so Text(7, 78, 10) gives just columns 78 to 80. The result can
// have more bytes than cells, since a cell may hold a multi-byte character.
std::string Vt::Text(int r, int c, int n) const {
  std::string out;
  if (r < 1 || r > Rows) return out;
  for (int i = c - 1; i < c - 1 + n && i < Cols; ++i)
    if (i >= 0) out += grid_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(i)];
  return out;
}

std::string Vt::Dump() const {
  std::string out;
  for (int r = 1; r <= Rows; ++r) {
    std::string row = Row(r);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row + "\n";
  }
  return out;
}

// Looks at one row at a time, so a phrase that wraps onto the next row is not found.
bool Vt::Has(std::string_view text) const {
  for (int r = 1; r <= Rows; ++r)
    if (Row(r).find(text) != std::string::npos) return true;
  return false;
}

// Rows count from 0 here and `bottom` is included. Each pass moves the region by one row, so an
// `n` beyond its height just leaves it blank.
void Vt::ScrollUp(int top, int bottom, int n) {
  for (int k = 0; k < n; ++k) {
    for (int r = top; r < bottom; ++r)
      grid_[static_cast<std::size_t>(r)] = grid_[static_cast<std::size_t>(r + 1)];
    grid_[static_cast<std::size_t>(bottom)].fill(" ");
  }
}

void Vt::ScrollDown(int top, int bottom, int n) {
  for (int k = 0; k < n; ++k) {
    // From the bottom up, so that each row is copied before it is overwritten.
    for (int r = bottom; r > top; --r)
      grid_[static_cast<std::size_t>(r)] = grid_[static_cast<std::size_t>(r - 1)];
    grid_[static_cast<std::size_t>(top)].fill(" ");
  }
}

// Both ends are included and cut to the width; a range with `from` past `to` erases nothing. The
// row is not checked: callers pass a valid one.
void Vt::EraseCells(int r, int from, int to) {
  for (int c = std::max(from, 0); c <= std::min(to, Cols - 1); ++c)
    grid_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = " ";
}

// The column stays as it is. Only the region's last row scrolls; a cursor below the region stops
// at the last row of the screen.
void Vt::LineFeed() {
  wrapPending_ = false;
  if (row_ == bottom_)
    ScrollUp(top_, bottom_, 1);
  else if (row_ < Rows - 1)
    ++row_;
}

void Vt::Put(const std::string& ch) {
  if (wrapPending_) {
    col_ = 0;
    LineFeed();
  }
  grid_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = ch;
  last_ = ch;
  if (col_ == Cols - 1)
    wrapPending_ = true;  // xterm wraps only when the next character comes
  else
    ++col_;
}

void Vt::Csi(char final, const std::string& params) {
  if (!params.empty() && (params[0] == '?' || params[0] == '>' || params[0] == '=')) {
    if (params == "?1049" && (final == 'h' || final == 'l')) {
      // The alternate screen: the normal one comes back as it was left.
      if (final == 'h') {
        // Only the contents are swapped: the cursor stays where it was on entry and goes back to
        // its saved place on leaving.
        saved_ = grid_;
        savedRow_ = row_;
        savedCol_ = col_;
        for (auto& row : grid_) row.fill(" ");
      } else {
        grid_ = saved_;
        row_ = savedRow_;
        col_ = savedCol_;
      }
    }
    return;
  }
  std::vector<int> p;
  std::string cur;
  // The added ";" flushes the last number: "5;10" gives {5, 10}, ";7" gives {0, 7} and no
  // parameters give {0}.
  for (char ch : params + ";") {
    if (ch == ';') {
      p.push_back(cur.empty() ? 0 : std::atoi(cur.c_str()));
      cur.clear();
    } else {
      cur += ch;
    }
  }
  // A missing parameter and a zero both mean the default, so a bare "H" goes to the top left and
  // "0A" still moves up one row.
  auto arg = [&](std::size_t i, int dflt) { return i < p.size() && p[i] != 0 ? p[i] : dflt; };
  auto clampRow = [](int r) { return std::clamp(r, 0, Rows - 1); };
  auto clampCol = [](int c) { return std::clamp(c, 0, Cols - 1); };
  // Colours are let through because a program may change them between the character in the last
  // column and the one that wraps.
  if (final != 'm') wrapPending_ = false;
  switch (final) {
    case 'H':
    case 'f':
      // Parameters count from 1, the fields from 0: "12;40H" sets row_ 11 and col_ 39.
      row_ = clampRow(arg(0, 1) - 1);
      col_ = clampCol(arg(1, 1) - 1);
      break;
    case 'A':
      row_ = clampRow(row_ - arg(0, 1));
      break;
    case 'B':
      row_ = clampRow(row_ + arg(0, 1));
      break;
    case 'C':
      col_ = clampCol(col_ + arg(0, 1));
      break;
    case 'D':
      col_ = clampCol(col_ - arg(0, 1));
      break;
    case 'G':
    case '`':
      col_ = clampCol(arg(0, 1) - 1);
      break;
    case 'd':
      row_ = clampRow(arg(0, 1) - 1);
      break;
    case 'J': {
      int mode = p.empty() ? 0 : p[0];
      if (mode == 0) {
        EraseCells(row_, col_, Cols - 1);
        for (int r = row_ + 1; r < Rows; ++r) EraseCells(r, 0, Cols - 1);
      } else if (mode == 1) {
        for (int r = 0; r < row_; ++r) EraseCells(r, 0, Cols - 1);
        EraseCells(row_, 0, col_);
      } else {
        for (int r = 0; r < Rows; ++r) EraseCells(r, 0, Cols - 1);
      }
      break;
    }
    case 'K': {
      int mode = p.empty() ? 0 : p[0];
      if (mode == 0) EraseCells(row_, col_, Cols - 1);
      if (mode == 1) EraseCells(row_, 0, col_);
      if (mode == 2) EraseCells(row_, 0, Cols - 1);
      break;
    }
    case 'X':
      EraseCells(row_, col_, col_ + arg(0, 1) - 1);
      break;
    case '@': {
      auto& line = grid_[static_cast<std::size_t>(row_)];
      int n = std::min(arg(0, 1), Cols - col_);
      // From the right, so no cell is overwritten before it is copied. At col_ 70 with n = 3,
      // cells 70-76 move to 73-79 and 70-72 become blank.
      for (int c = Cols - 1; c >= col_ + n; --c)
        line[static_cast<std::size_t>(c)] = line[static_cast<std::size_t>(c - n)];
      EraseCells(row_, col_, col_ + n - 1);
      break;
    }
    case 'P': {
      auto& line = grid_[static_cast<std::size_t>(row_)];
      int n = std::min(arg(0, 1), Cols - col_);
      // The mirror of '@', copied from the left: at col_ 70 with n = 3, cells 73-79 move to 70-76
      // and 77-79 become blank.
      for (int c = col_; c + n < Cols; ++c)
        line[static_cast<std::size_t>(c)] = line[static_cast<std::size_t>(c + n)];
      EraseCells(row_, Cols - n, Cols - 1);
      break;
    }
    case 'L':
      // Inserting lines is a scroll of the part of the region from the cursor's row down; outside
      // the region it does nothing.
      if (row_ >= top_ && row_ <= bottom_) ScrollDown(row_, bottom_, arg(0, 1));
      break;
    case 'M':
      if (row_ >= top_ && row_ <= bottom_) ScrollUp(row_, bottom_, arg(0, 1));
      break;
    case 'S':
      ScrollUp(top_, bottom_, arg(0, 1));
      break;
    case 'T':
      ScrollDown(top_, bottom_, arg(0, 1));
      break;
    case 'r':
      top_ = clampRow(arg(0, 1) - 1);
      bottom_ = clampRow(arg(1, Rows) - 1);
      row_ = col_ = 0;
      break;
    case 'b':
      // Goes through Put so that a long run wraps and scrolls like ordinary text.
      for (int i = arg(0, 1); i > 0; --i) Put(last_);
      break;
    default:
      break;  // colours, modes, window reports: nothing on the grid
  }
}

// The state lives in members because a read can end in the middle of a sequence or a character;
// the next call carries on from there.
void Vt::Feed(std::string_view bytes) {
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::Esc:
        state_ = State::Text;
        switch (ch) {
          case '[':
            state_ = State::Csi;
            pending_.clear();
            break;
          case ']':
            state_ = State::Osc;
            break;
          case '(':
          case ')':
          case '*':
          case '+':
            state_ = State::EscCharset;
            break;
          case 'M':
            wrapPending_ = false;
            if (row_ == top_)
              ScrollDown(top_, bottom_, 1);
            else if (row_ > 0)
              --row_;
            break;
          case 'D':
            LineFeed();
            break;
          case 'E':
            col_ = 0;
            LineFeed();
            break;
          case '7':
            savedRow_ = row_;
            savedCol_ = col_;
            break;
          case '8':
            row_ = savedRow_;
            col_ = savedCol_;
            break;
          default:
            break;
        }
        continue;
      case State::EscCharset:
        state_ = State::Text;
        continue;
      case State::Osc:
        if (b == 7 || b == 0x1b) state_ = State::Text;  // BEL, or the ESC of ST
        continue;
      case State::Csi:
        if (b >= 0x40 && b <= 0x7e) {
          state_ = State::Text;
          Csi(ch, pending_);
        } else {
          pending_ += ch;
        }
        continue;
      case State::Text:
        break;
    }
    if (utf8Left_ > 0) {
      if ((b & 0xC0) == 0x80) {
        pending_ += ch;
        if (--utf8Left_ == 0) Put(pending_);
        continue;
      }
      // This also lets pending_ serve both uses: an ESC inside a character ends it before the
      // buffer is taken for CSI parameters.
      utf8Left_ = 0;  // a broken sequence: start over with this byte
    }
    if (b >= 0xC0) {
      pending_ = std::string(1, ch);
      utf8Left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    } else if (b >= 0x80) {
      Put("?");
    } else if (b >= 32 && b != 127) {
      Put(std::string(1, ch));
    } else {
      switch (b) {
        case 0x1b:
          state_ = State::Esc;
          break;
        case '\r':
          col_ = 0;
          wrapPending_ = false;
          break;
        case '\n':
        case 0x0b:
        case 0x0c:
          LineFeed();
          break;
        case '\b':
          if (col_ > 0) --col_;
          wrapPending_ = false;
          break;
        case '\t':
          // Stops are every 8 columns: col_ 3 goes to 8, 8 to 16, and 78 no further than 79.
          col_ = std::min(Cols - 1, (col_ / 8 + 1) * 8);
          break;
        default:
          break;
      }
    }
  }
}

// ---- PtyProgram ----

PtyProgram::PtyProgram(const Launch& launch) {
  std::vector<std::string> argv =
      launch.argv.empty() ? std::vector<std::string>{Binary()} : launch.argv;
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "KESTRANE_SOUND=off",
                                  "HOME=/", "PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"};
  env.insert(env.end(), launch.env.begin(), launch.env.end());
  // Filled only once argv and env are complete: the pointers lead into those strings, and a vector
  // that grew would leave them dangling.
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  struct winsize ws {};
  // Set at the fork, so the program finds the size of our grid from its first query.
  ws.ws_row = Vt::Rows;
  ws.ws_col = Vt::Cols;
  pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid_ == 0) {
    // The child leaves by _exit, which skips the exit handlers and stream buffers copied from the
    // test process. Status 126 means the directory failed, 127 that neither exec worked; the
    // second exec looks a bare name such as "make" up in PATH.
    if (::chdir(launch.dir.c_str()) != 0) ::_exit(126);
    if (launch.inChild) launch.inChild();
    ::execve(args[0], args.data(), envp.data());
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProgram::~PtyProgram() {
  if (Running()) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  if (master_ >= 0) ::close(master_);
}

void PtyProgram::Reap(bool block) {
  // Once reaped, the pid may belong to another process, so it is never waited for again, and
  // Running keeps signals from it.
  if (pid_ <= 0 || status_) return;
  int st = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &st, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == pid_) status_ = st;
}

void PtyProgram::CheckKill() {
  if (!killAt_ || std::chrono::steady_clock::now() < *killAt_) return;
  // Cleared before the throw, so that later calls, such as a Send or another wait, do not throw
  // again.
  killAt_.reset();
  if (Running()) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  throw Killed{};
}

void PtyProgram::Send(std::string_view bytes) {
  CheckKill();
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // The terminal's input is full. Reading meanwhile lets a program that is itself stuck on
        // output go on and take its keys.
        Pump(std::chrono::milliseconds(5));
        continue;
      }
      return;  // the program has gone; what it shows says so
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

PtyProgram::Read PtyProgram::Pump(std::chrono::milliseconds wait) {
  if (master_ < 0) return Read::Closed;
  if (killAt_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *killAt_ - std::chrono::steady_clock::now());
    // Never sleeps past the kill time: with 7 ms left a wait of 20 becomes 7, and with the time
    // passed it becomes 0.
    wait = std::clamp(left, std::chrono::milliseconds(0), wait);
  }
  pollfd pfd{master_, POLLIN, 0};
  int r = ::poll(&pfd, 1, static_cast<int>(wait.count()));
  // A timeout and a poll interrupted by a signal look the same to callers, which simply try again
  // or give up.
  if (r <= 0) return Read::Quiet;
  char buf[65536];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n > 0) {
    vt_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    transcript_.append(buf, static_cast<std::size_t>(n));
    return Read::Data;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Read::Quiet;
  return Read::Closed;  // EIO: every slave descriptor is closed
}

void PtyProgram::Settle(std::chrono::milliseconds quiet) {
  while (Pump(quiet) == Read::Data) CheckKill();
}

bool PtyProgram::WaitFor(const std::function<bool(const Vt&)>& seen,
                         std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    CheckKill();
    // Tested before the time limit, so even a limit of zero looks at the grid once.
    if (seen(vt_)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    if (Pump(std::chrono::milliseconds(20)) == Read::Closed) {
      // Nothing more will come; what is on the grid is final.
      CheckKill();
      return seen(vt_);
    }
  }
}

bool PtyProgram::WaitForText(std::string_view text, std::chrono::milliseconds limit) {
  return WaitFor([&](const Vt& vt) { return vt.Has(text); }, limit);
}

std::optional<int> PtyProgram::WaitExit(std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    Reap(false);
    if (status_) {
      // The last output may still sit in the terminal after the process has ended; it belongs on
      // the screen and in the transcript.
      while (Pump(std::chrono::milliseconds(0)) == Read::Data) {
      }
      return status_;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    // A closed terminal makes Pump return at once, so this short sleep keeps the loop from
    // spinning until the process ends.
    if (Pump(std::chrono::milliseconds(10)) == Read::Closed) ::usleep(2000);
  }
}

void PtyProgram::Signal(int sig) {
  if (Running()) ::kill(pid_, sig);
}

void PtyProgram::HangUp() {
  if (master_ >= 0) ::close(master_);
  // With -1 Pump reports Closed, Send writes nothing and the destructor does not close the
  // descriptor a second time.
  master_ = -1;
}

}  // namespace kestrane::scenarios
