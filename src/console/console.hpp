// The console: the cell grid plus the keyboard, speaker, clock, pauses and
// printer of the platform. Every screen is written against this class.
//
// console/ is the grid library: the 25 x 80 cells (screen.hpp), the windows
// drawn into them, the key texts, and the small interfaces behind which the
// machine sits (platform.hpp). It knows no file: it uses base/ only, so a
// front end links no storage (the platform names storage's FileSystem, and
// only passes it on).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/platform.hpp"
#include "console/screen.hpp"

namespace kestrane::console {

class Console : public Screen {
 public:
  explicit Console(Platform& platform) : platform_(platform) {}

  Platform& platform() { return platform_; }
  FileSystem& files() { return platform_.files; }

  // Keyboard. PollKey returns "" at once with no key waiting; WaitForKey is
  // "PollKey until a key": it shows the screen and blocks. While the F1 trap
  // is installed, F1 never comes back from either: ExitRequested is thrown.
  // Ctrl-C always leaves the program the same way.
  // A key that came in a paste is taken only by a wait with takePasted (a
  // field being typed); every other wait, and PollKey, drops it unseen.
  std::string PollKey();
  std::string WaitForKey(bool takePasted = false);
  // Discards the keys typed ahead. F1 (trap installed) and Ctrl-C among them
  // are not discarded but acted on: they were pressed while the program ran.
  void FlushKeyboard();
  bool f1Trap = false;

  void Tone(double frequency, double ticks);
  void Pause(int idleCount);
  std::tm Now() { return platform_.clock.Now(); }

  // Printer, with the print column (1 after a line end). The grid is shown
  // before every write, which may block on a slow printer.
  void PrinterText(std::string_view text);
  void PrinterLine(std::string_view text = {});
  void PrinterTab(int column);
  void PrinterBeginJob() {
    platform_.printer.BeginJob();
    printColumn_ = 1;
  }
  void PrinterEndJob() { platform_.printer.EndJob(); }
  int PrintColumn() const { return printColumn_; }

  // Hands the grid to the terminal; Update does it at most every few tens
  // of milliseconds, for progress shown inside a long loop.
  void Present() { platform_.terminal.Present(*this); }
  void Update() { platform_.terminal.Update(*this); }

  // The user character of border style 17 (set by a border value >= 256).
  std::uint8_t userBorderChar = ' ';

 private:
  std::string Filter(std::string k);

  Platform& platform_;
  int printColumn_ = 1;
};

}  // namespace kestrane::console
