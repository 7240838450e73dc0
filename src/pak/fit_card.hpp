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

// FitCard for many cards in a row: the text engine is looked up once, and
// the room of one card's conversion and lines is kept for the next.
class CardFitter {
 public:
  // As FitCard, but `out` holds nothing of use when the card does not fit.
  // `*shortenedFrom` is written only when the reference was shortened,
  // `*approximated` whenever the card fits. `printableAscii`: the caller
  // knows both texts are printable ASCII, line breaks aside (not checked
  // again).
  std::optional<std::string> Fit(std::string_view reference, std::string_view verse,
                                 ScriptureCard& out, std::string* shortenedFrom = nullptr,
                                 std::vector<text::Approximation>* approximated = nullptr,
                                 bool printableAscii = false);

 private:
  // Adds the wrapped lines of `text_` as the card's lines from `used_` on.
  std::optional<std::string> Wrap(ScriptureCard& out);
  void Put(std::string_view line, ScriptureCard& out);

  const text::Engine* engine_ = nullptr;
  std::string ref_, text_;
  std::vector<text::Approximation> approx_;
  std::size_t used_ = 0;    // lines so far; those past the card's only counted
  std::size_t filled_ = 0;  // up to the last line that is not empty
};

// One line of text (code page 437) wrapped into lines of at most 70
// columns, broken at blanks only, added to `lines`; a text that fits stays
// exactly as it is. Gives the reason when a word is longer than a line.
std::optional<std::string> WrapLine(std::string text, std::vector<std::string>& lines);

}  // namespace kestrane::pak
