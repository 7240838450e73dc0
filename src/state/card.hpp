// One Scripture Card: a 15-character reference and six 70-character lines,
// padded with blanks, trailing blanks kept. It lives below the PAK layer so
// that the program state can hold cards; its names stay those of the PAK.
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

}  // namespace kestrane::pak
