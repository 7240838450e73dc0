// Screen snapshots for the PAK and drill tests.
#pragma once

#include <string>
#include <vector>

#include "base/cp437.hpp"
#include "kit/cards.hpp"
#include "testkit.hpp"

namespace kestrane::testkit {

// The screen as it stood at every blocking key read (and, separately, at
// every pause), so one scripted run can be checked step by step.
struct Shots {
  std::vector<console::Screen> atKey, atPause;
  explicit Shots(Bench& b) {
    b.hp.onKeyWait = [this, &b] { atKey.push_back(b.con); };
    b.hp.onPause = [this, &b](int) { atPause.push_back(b.con); };
  }
};

inline std::string TextOf(const console::Screen& s, int row, int column, int length) {
  return console::Cp437ToUtf8(s.TextAt(row, column, length));
}
inline std::string RowOf(const console::Screen& s, int row) {
  return s.RowUtf8(row);
}

}  // namespace kestrane::testkit
