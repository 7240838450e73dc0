// The real binary in a pseudo-terminal of our own: a forkpty child, the keys
// written to the master side, and what the program draws read back through a
// small terminal emulator. Faster than tmux, and the test owns the process:
// it can limit its file sizes, hang up its terminal or kill it at any moment.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "testkit.hpp"

namespace kestrane::scenarios {

// Just enough of an xterm to follow what ncurses sends for
// TERM=xterm-256color: cursor motion, erasing, scrolling regions, the
// alternate screen. Cells hold one character each, as UTF-8.
class Vt {
 public:
  static constexpr int Rows = 25;
  static constexpr int Cols = 80;
  Vt();
  void Feed(std::string_view bytes);
  // Row r (1-25) as text, trailing blanks kept.
  std::string Row(int r) const;
  // `n` cells from row r, column c (both from 1).
  std::string Text(int r, int c, int n) const;
  std::string Dump() const;
  bool Has(std::string_view text) const;

 private:
  using Grid = std::array<std::array<std::string, Cols>, Rows>;
  void Put(const std::string& ch);
  void LineFeed();
  void ScrollUp(int top, int bottom, int n);
  void ScrollDown(int top, int bottom, int n);
  void EraseCells(int r, int from, int to);
  void Csi(char final, const std::string& params);
  Grid grid_, saved_;
  int row_ = 0, col_ = 0, top_ = 0, bottom_ = Rows - 1;
  int savedRow_ = 0, savedCol_ = 0;
  bool wrapPending_ = false;
  std::string last_ = " ";
  // Parser state across Feed calls.
  enum class State { Text, Esc, Csi, EscCharset, Osc } state_ = State::Text;
  std::string pending_;  // CSI parameters, or the bytes of a UTF-8 character
  int utf8Left_ = 0;
};

// Thrown out of a wait when the moment set by KillAt has come: the process
// has been killed with SIGKILL and reaped.
struct Killed {};

struct Launch {
  std::string dir;                // the working directory
  std::vector<std::string> argv;  // empty: the kestrane binary alone
  std::vector<std::string> env;   // "NAME=value", added to a clean set
  std::function<void()> inChild;  // after the fork, before exec
};

class PtyProgram {
 public:
  explicit PtyProgram(const Launch& launch);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  void Send(std::string_view bytes);
  // Reads what the program draws until `seen` holds or the time is up.
  bool WaitFor(const std::function<bool(const Vt&)>& seen,
               std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool WaitForText(std::string_view text,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Reads on until the program has been quiet for `quiet`: a screen that
  // showed what a wait looked for may still be half drawn.
  void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(15));
  // The wait status once the process has ended, or nothing when it is still
  // running at the end of the time.
  std::optional<int> WaitExit(std::chrono::milliseconds limit = std::chrono::seconds(10));
  void Signal(int sig);
  // The terminal goes away: the master side is closed.
  void HangUp();
  // From this moment on the next wait kills the process and throws Killed.
  void KillAt(std::chrono::steady_clock::time_point when) { killAt_ = when; }

  const Vt& screen() const { return vt_; }
  // Every byte the program wrote to the terminal so far, as written.
  const std::string& transcript() const { return transcript_; }
  pid_t pid() const { return pid_; }
  bool Running() const { return pid_ > 0 && !status_; }

 private:
  // One read of whatever comes within `wait`.
  enum class Read { Data, Quiet, Closed };
  Read Pump(std::chrono::milliseconds wait);
  void CheckKill();
  void Reap(bool block);
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::optional<std::chrono::steady_clock::time_point> killAt_;
  Vt vt_;
  std::string transcript_;
};

// Keys as xterm sends them.
namespace keys {
inline constexpr std::string_view Enter = "\r";
inline constexpr std::string_view Esc = "\x1b";
inline constexpr std::string_view PgUp = "\x1b[5~";
inline constexpr std::string_view PgDn = "\x1b[6~";
inline constexpr std::string_view F1 = "\x1bOP";
}  // namespace keys

using testkit::Binary;

}  // namespace kestrane::scenarios
