#include <array>

#include "shell/shell.hpp"
#include "state/prepare.hpp"

namespace kestrane::shell {

namespace {
constexpr std::array<const char*, 6> kVerse{
    "The Word of God is living and active.", "Sharper than any double-edged sword,",
    "it penetrates even to dividing soul",   "and spirit, joints and marrow; it  ",
    "judges the thoughts and attitudes of",  "the heart. (Hebrews 4:12).          ",
};
}  // namespace

Door ExitRoutine(Program& p, RunResult& result) {
  auto& con = p.con;
  ClosePakFile(p);
  con.SetColors(14, 0);
  con.ClearScreen();
  for (std::size_t i = 0; i < kVerse.size(); ++i)
    con.PutAt(8 + static_cast<int>(i), 22, {14, 0}, kVerse[i]);
  con.PutLine();
  con.SetColors(7, 0);
  con.PutLine();
  con.Present();
  // The verse stays in the shell after the terminal is given back.
  result.farewell.clear();
  for (const char* line : kVerse) {
    std::string text = std::string(21, ' ') + line;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    result.farewell.push_back(text);
  }
  // The line end the routine finishes with: a blank row stands between the
  // verse and whatever the shell writes next.
  result.farewell.push_back("");
  return Door::End;
}

}  // namespace kestrane::shell
