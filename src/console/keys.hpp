// The key texts the program tests: one character, or NUL plus a scan code.
#pragma once

#include <string>
#include <string_view>

namespace kestrane::console {

// A key as the program reads it: its text (`code`, one of those below or a
// character) and whether it came inside a paste.
struct Key {
  std::string code;
  bool pasted = false;
  bool operator==(const Key&) const = default;
};

}  // namespace kestrane::console

namespace kestrane::console::key {

inline std::string Extended(char scan) {
  return std::string{'\0', scan};
}

inline const std::string Enter = "\r";
inline const std::string Backspace = "\b";
inline const std::string Esc = "\x1b";
inline const std::string CtrlC = "\x03";
inline const std::string Up = Extended('H');
inline const std::string Down = Extended('P');
inline const std::string Left = Extended('K');
inline const std::string Right = Extended('M');
inline const std::string PgUp = Extended('I');
inline const std::string PgDn = Extended('Q');
inline const std::string Home = Extended('G');
inline const std::string End = Extended('O');
inline const std::string Delete = Extended('S');
inline std::string F(int n) {
  return Extended(static_cast<char>(58 + n));
}  // F1..F10: 59..68
inline const std::string F1 = F(1);

inline bool IsExtended(std::string_view k) {
  return k.size() == 2 && k[0] == '\0';
}

}  // namespace kestrane::console::key
