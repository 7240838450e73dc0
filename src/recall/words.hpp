// The words of a card, found with ICU's word boundaries, and the folding
// that lets a typed letter match a word whatever its case or accents. Both
// come from the text module (text/engine.hpp), loaded on first use; when it
// cannot be loaded they throw std::runtime_error with the reason. No files,
// no screen.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "pak/card.hpp"
#include "text/engine.hpp"

namespace kestrane::recall {

// One word where it stands on the card, so a screen can draw it in place.
struct Word {
  int line = 0;           // 0..5
  int column = 0;         // 0..69, of its first character
  int length = 0;         // characters (code page 437 bytes)
  std::string text;       // code page 437, as on the card
  std::u32string folded;  // letters and digits only, folded (see Fold)
  char32_t First() const { return folded.empty() ? U'\0' : folded.front(); }
};

// The words of one line of code page 437 text: the pieces ICU's word
// boundaries mark as letters, numbers, kana or ideographs. Blanks and
// punctuation are not words; "name's" is one word, "well-pleased" two.
std::vector<Word> FindWords(std::string_view cp437Line, int line = 0);
// The words of a card's six verse lines in reading order.
std::vector<Word> FindWords(const pak::ScriptureCard& card);

// Text folded for comparing what was typed with what is written: accents
// removed (decomposed, non-spacing marks dropped), case folded, and only
// letters and digits kept. "Él's" and "els" fold alike.
std::u32string Fold(std::u32string_view text);
std::u32string FoldCp437(std::string_view cp437);

// The text module these use, loaded on first use; throws
// std::runtime_error with the reason when it cannot be loaded. A front end
// asks for it before it starts, so that it can say why and stop.
const text::Engine& TextEngine();

}  // namespace kestrane::recall
