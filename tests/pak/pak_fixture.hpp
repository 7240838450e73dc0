// Small PAKs and screen snapshots for the PAK and drill tests.
#pragma once

#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "pak/record.hpp"
#include "testkit.hpp"

namespace kestrane::testkit {

inline pak::ScriptureCard MakeCard(const std::string& reference,
                                   const std::vector<std::string>& lines) {
  pak::ScriptureCard card;
  card.reference = pak::Fit(reference, pak::ReferenceLength);
  for (std::size_t k = 0; k < lines.size() && k < pak::LineCount; ++k)
    card.lines[k] = pak::Fit(lines[k], pak::LineLength);
  return card;
}

inline std::string PakBytes(const std::vector<pak::ScriptureCard>& cards) {
  std::string bytes;
  for (const auto& c : cards) bytes += pak::EncodeRecord(c);
  return bytes;
}

// n distinct cards: "REF 1" .. "REF n", line 1 "LINE ONE OF n".
inline std::vector<pak::ScriptureCard> NumberedCards(int n) {
  std::vector<pak::ScriptureCard> cards;
  for (int i = 1; i <= n; ++i)
    cards.push_back(MakeCard("REF " + std::to_string(i), {"LINE ONE OF " + std::to_string(i)}));
  return cards;
}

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
