// Golden screens: a screen compared with tests/screens/NAME.txt, which holds
// its 25 rows of text, the cursor, and the foreground and the background of
// every cell as one hex digit each (a background digit of 8 or more blinks).
// KESTRANE_UPDATE_GOLDEN=1 writes the files afresh instead of comparing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/screen.hpp"

namespace kestrane::testkit {

// Rows in `varying` (the data directory, the free space) are written as a
// marker in place of their text.
inline std::string GoldenText(const console::Screen& s, const std::vector<int>& varying = {}) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto number = [](int r) { return std::string(r < 10 ? " " : "") + std::to_string(r); };
  std::string out;
  for (int r = 1; r <= console::Rows; ++r) {
    const bool varies = std::find(varying.begin(), varying.end(), r) != varying.end();
    out += number(r) + "|" + (varies ? "(differs from machine to machine)" : s.RowUtf8(r) + "|") +
           "\n";
  }
  out += "cursor: row " + std::to_string(s.CursorRow()) + ", column " +
         std::to_string(s.CursorColumn()) + (s.CursorVisible() ? ", shown\n" : ", hidden\n");
  for (const char* layer : {"foreground", "background"}) {
    out += std::string(layer) + "\n";
    const bool fg = layer[0] == 'f';
    for (int r = 1; r <= console::Rows; ++r) {
      std::string digits;
      for (int c = 1; c <= console::Columns; ++c) {
        const std::uint8_t a = s.At(r, c).attr;
        digits += kHex[fg ? (a & 0x0F) : (a >> 4)];
      }
      out += number(r) + "|" + digits + "|\n";
    }
  }
  return out;
}

inline std::vector<std::string> GoldenLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines that differ, each as the golden file has it and as the screen
// shows it, under the name of its layer and row.
inline std::string GoldenDiff(const std::string& golden, const std::string& shown) {
  const auto want = GoldenLines(golden), got = GoldenLines(shown);
  std::string out, layer = "text";
  int row = 0;
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "(none)";
    const std::string g = i < got.size() ? got[i] : "(none)";
    if (w.find('|') == std::string::npos) {
      layer = w;
      row = 0;
    } else {
      ++row;
    }
    if (w == g) continue;
    out += (row ? layer + ", row " + std::to_string(row) : std::string("heading")) +
           ":\n  golden: " + w + "\n  screen: " + g + "\n";
  }
  return out;
}

// Passes when the screen is exactly its golden file; fails with the rows that
// differ, or naming the missing file.
inline void ExpectGoldenScreen(const console::Screen& s, const std::string& name,
                               const std::vector<int>& varying = {}) {
  const std::string path = std::string(KESTRANE_SOURCE_DIR) + "/tests/screens/" + name + ".txt";
  const std::string shown = GoldenText(s, varying);
  const char* update = std::getenv("KESTRANE_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << shown;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "no golden file tests/screens/" << name
                  << ".txt; KESTRANE_UPDATE_GOLDEN=1 ctest -R Screens writes it";
    return;
  }
  std::stringstream golden;
  golden << in.rdbuf();
  if (golden.str() != shown)
    ADD_FAILURE() << "screen " << name << " differs from tests/screens/" << name << ".txt:\n"
                  << GoldenDiff(golden.str(), shown);
}

}  // namespace kestrane::testkit
