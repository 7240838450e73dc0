// One Scripture Card: a 15-character reference and six 70-character lines,
// padded with blanks, trailing blanks kept; the most cards the program holds
// from one PAK; the two ways a card is asked.
#pragma once

#include <array>
#include <string>

namespace kestrane::pak {

inline constexpr int ReferenceLength = 15;
inline constexpr int LineLength = 70;
inline constexpr int LineCount = 6;
inline constexpr int RecordLength = 441;

struct ScriptureCard {
  std::string reference = std::string(ReferenceLength, ' ');
  std::array<std::string, LineCount> lines{
      std::string(LineLength, ' '), std::string(LineLength, ' '), std::string(LineLength, ' '),
      std::string(LineLength, ' '), std::string(LineLength, ' '), std::string(LineLength, ' ')};
  bool operator==(const ScriptureCard&) const = default;
};

// The two ways a card is asked: its reference shown and its verse recalled,
// or the other way round.
enum class Way { ReferenceToVerse, VerseToReference };

}  // namespace kestrane::pak

namespace kestrane {

// The card table holds 120 cards: a drill asks the first 120 of a longer PAK,
// and an import fills a PAK no further.
inline constexpr int CardCapacity = 120;

}  // namespace kestrane
