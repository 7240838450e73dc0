// The real screen and keyboard: the cell grid shown through ncursesw, keys
// read from the terminal and decoded by DecodeKeys.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/platform.hpp"
#include "console/screen.hpp"
#include "terminal/colours.hpp"
#include "terminal/key_decoder.hpp"

namespace kestrane::terminal {

// One per process (curses has one screen). InstallSignalHandlers must have
// run first.
class NcursesTerminal : public console::FrontEnd {
 public:
  // How often Update shows the grid during long work.
  static constexpr std::chrono::milliseconds UpdateInterval{30};

  NcursesTerminal();
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  void Present(const console::Screen& screen) override;
  void Update(const console::Screen& screen) override;
  std::optional<std::string> ReadKey(bool wait) override;
  bool LastKeyPasted() const override { return lastPasted_; }
  void Flush() override;

  // Gives the terminal back as it was; safe to call more than once.
  void Restore();
  void Bell() override;
  // Waits without reading keys (they stay typed ahead); a resize is redrawn
  // and a termination signal thrown as console::Terminated.
  void Sleep(std::chrono::milliseconds duration) override;
  // A printer's wait (see DeviceWait): keys typed meanwhile are kept for
  // later, but Ctrl-C ends the wait at once, as a terminating signal does.
  bool WaitForDevice(int fd, short events, int timeoutMs) override;

 private:
  using Cells = std::array<console::Cell, console::CellCount>;
  using TimePoint = std::chrono::steady_clock::time_point;

  void SetUpColours();
  int PairFor(std::uint8_t attribute) const;
  void Draw();
  void DrawNotice();
  void PutCell(int index, const console::Cell& cell);
  void Resize();
  void CheckSignals();
  void Resume();
  void WaitForInput(int timeoutMs);
  void Decode();

  bool active_ = false;
  ColourDepth depth_ = ColourDepth::Mono;
  bool pairPerAttribute_ = false;  // else one pair per 8-colour combination
  int top_ = 0;
  int left_ = 0;
  bool tooSmall_ = false;

  // What the program last presented, and what the terminal now shows.
  Cells wanted_{};
  bool presented_ = false;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool cursorVisible_ = false;
  Cells shown_{};
  bool shownValid_ = false;
  int cursorState_ = -1;  // the last curs_set value

  std::vector<KeySequence> terminalKeys_;
  std::string pending_;  // bytes not yet decided
  TimePoint lastByte_{};
  PasteState paste_ = PasteState::Off;
  std::deque<console::Key> keys_;
  bool lastPasted_ = false;
  TimePoint lastPresent_{};
};

}  // namespace kestrane::terminal
