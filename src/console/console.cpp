/*
 * Sits between the screens and the platform: calls that wait, sound or print show the grid first,
 * so the user sees the current state while they block. Keys that are handed back pass through
 * Filter, which turns an exit key into a thrown ExitRequested.
 */
#include "console/console.hpp"

#include "base/failure.hpp"
#include "console/keys.hpp"

namespace kestrane::console {

std::string Console::Filter(std::string k) {
  if (k == key::CtrlC || (f1Trap && k == key::F1)) throw ExitRequested{};
  return k;
}

std::string Console::PollKey() {
  for (;;) {
    auto k = platform_.terminal.ReadKey(false);
    if (!k) return {};
    if (!platform_.terminal.LastKeyPasted()) return Filter(std::move(*k));
  }
}

std::string Console::WaitForKey(bool takePasted) {
  Present();
  for (;;) {
    auto k = platform_.terminal.ReadKey(true);
    if (!k || k->empty()) continue;
    if (platform_.terminal.LastKeyPasted() && !takePasted) continue;
    return Filter(std::move(*k));
  }
}

// An exit key throws out of the loop, leaving later keys unread and the terminal unflushed.
void Console::FlushKeyboard() {
  while (auto k = platform_.terminal.ReadKey(false))
    if (!platform_.terminal.LastKeyPasted()) Filter(std::move(*k));
  platform_.terminal.Flush();  // and whatever part of a key sequence is left
}

void Console::Tone(double frequency, double ticks) {
  Present();
  platform_.speaker.Tone(frequency, ticks);
}

void Console::Pause(int idleCount) {
  Present();
  platform_.pauser.Pause(idleCount);
}

void Console::PrinterText(std::string_view text) {
  Present();
  platform_.printer.Send(text);
  // Counted in bytes and only after Send returns, so a throwing printer leaves the column
  // unchanged.
  printColumn_ += static_cast<int>(text.size());
}

void Console::PrinterLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Present();
  platform_.printer.Send(line);
  printColumn_ = 1;
}

void Console::PrinterTab(int column) {
  // From column 25 to 20, the line end resets to 1, then 19 blanks follow.
  if (printColumn_ > column) PrinterLine();
  if (printColumn_ < column) PrinterText(std::string(column - printColumn_, ' '));
}

}  // namespace kestrane::console
