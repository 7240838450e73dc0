// The fitting of a text card into a PAK card: the reference and the verse
// (UTF-8) converted to code page 437, the verse wrapped into the record's
// lines, a reference too long shortened to its book's short name. Uses the
// text engine (or plain ASCII without it); touches no file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pak/card.hpp"
#include "text/engine.hpp"

namespace kestrane::pak {

// Fits a reference and a verse (UTF-8, '\n' for a line break) into a card:
// converted to code page 437, the verse word-wrapped into six lines of 70
// columns. A reference over 15 columns is written with its book's short
// name when that fits ("Philippians 4:13" becomes "Phil 4:13"). Gives the
// reason when the card cannot be stored.
std::optional<std::string> FitCard(std::string_view reference, std::string_view verse,
                                   ScriptureCard& out, std::string* shortenedFrom = nullptr,
                                   std::vector<text::Approximation>* approximated = nullptr);

// One line of text (code page 437) wrapped into lines of at most 70
// columns, broken at blanks only, added to `lines`; a text that fits stays
// exactly as it is. Gives the reason when a word is longer than a line.
std::optional<std::string> WrapLine(std::string text, std::vector<std::string>& lines);

}  // namespace kestrane::pak
