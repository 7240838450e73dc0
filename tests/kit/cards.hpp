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

// Four cards of verses, as a user's WORD.PAK might hold them.
inline const std::vector<pak::ScriptureCard>& WordCards() {
  static const std::vector<pak::ScriptureCard> cards = {
      Card("JOHN 3:16",
           {"For God so loved the world, that he gave his only begotten Son,",
            "that whosoever believeth in him should not perish,", "but have everlasting life."}),
      Card("ROMANS 6:23", {"For the wages of sin is death; but the gift of God is eternal life",
                           "through Jesus Christ our Lord."}),
      Card("PSALM 23:1", {"The LORD is my shepherd; I shall not want."}),
      Card("PROVERBS 3:5", {"Trust in the LORD with all thine heart;",
                            "and lean not unto thine own understanding."}),
  };
  return cards;
}

}  // namespace kestrane::testkit
