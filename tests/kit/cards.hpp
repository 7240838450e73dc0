// Cards and PAK bytes for the tests.
#pragma once

#include <string>
#include <vector>

#include "pak/record.hpp"

namespace kestrane::testkit {

// A card of this reference and these lines (the rest blank), each padded to
// its length.
inline pak::ScriptureCard Card(const std::string& reference,
                               const std::vector<std::string>& lines = {}) {
  pak::ScriptureCard card;
  card.reference = pak::Fit(reference, pak::ReferenceLength);
  for (std::size_t k = 0; k < lines.size() && k < card.lines.size(); ++k)
    card.lines[k] = pak::Fit(lines[k], pak::LineLength);
  return card;
}

// The bytes of a PAK holding these cards.
inline std::string PakOf(const std::vector<pak::ScriptureCard>& cards) {
  std::string bytes;
  for (const auto& c : cards) bytes += pak::EncodeRecord(c);
  return bytes;
}

// `count` distinct cards: "<tag> 1" .. "<tag> count", line 1 "LINE ONE OF n".
inline std::vector<pak::ScriptureCard> NumberedCards(int count, const std::string& tag = "REF") {
  std::vector<pak::ScriptureCard> cards;
  for (int n = 1; n <= count; ++n)
    cards.push_back(Card(tag + " " + std::to_string(n), {"LINE ONE OF " + std::to_string(n)}));
  return cards;
}

}  // namespace kestrane::testkit
