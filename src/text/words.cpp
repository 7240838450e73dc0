// Words and folding through ICU, for typed recall and prompt sheets.
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <memory>
#include <stdexcept>

#include "text/engine_parts.hpp"

namespace kestrane::text {

namespace {

// Appends one code point at a time. One above U+FFFF becomes a surrogate pair, so offsets into the
// result can run ahead of character counts.
icu::UnicodeString FromUtf32(std::u32string_view text) {
  icu::UnicodeString s;
  for (char32_t c : text) s.append(static_cast<UChar32>(c));
  return s;
}

// Made once and cloned: making an iterator loads its rules, cloning is cheap.
std::unique_ptr<icu::BreakIterator> WordIterator() {
  static const std::unique_ptr<icu::BreakIterator> prototype = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it)
      throw std::runtime_error(std::string("ICU word boundaries: ") + u_errorName(status));
    return it;
  }();
  // An iterator carries its text and position, so each call gets its own copy and the shared
  // prototype is never given a text.
  return std::unique_ptr<icu::BreakIterator>(prototype->clone());
}

}  // namespace

std::vector<WordSpan> FindWords(std::u32string_view text) {
  icu::UnicodeString s = FromUtf32(text);
  auto it = WordIterator();
  // The iterator refers to `s` rather than owning it, so `s` must stay alive and unchanged until
  // the loop ends.
  it->setText(s);
  std::vector<WordSpan> words;
  // Boundaries are UTF-16 offsets; the spans count characters.
  int32_t start = it->first();
  int32_t chars = 0;  // characters before `start`
  // The rule status describes the stretch that ends at the boundary just reached. For "ab cd" the
  // boundaries are 0, 2, 3, 5: the spans are {0, 2} and {3, 2}, and the blank only moves `chars`
  // on.
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    const int32_t length = s.countChar32(start, end - start);
    // Rule status below UBRK_WORD_NONE_LIMIT: blanks and punctuation.
    if (it->getRuleStatus() >= UBRK_WORD_NONE_LIMIT) words.push_back({chars, length});
    chars += length;
  }
  return words;
}

std::u32string Fold(std::u32string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU NFD: ") + u_errorName(status));
  // Decomposing first splits "é" into "e" and a combining mark, which the loop below can then drop
  // by its character type.
  icu::UnicodeString decomposed = nfd->normalize(FromUtf32(text), status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU NFD: ") + u_errorName(status));
  icu::UnicodeString bare;
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
  }
  // Full case folding can lengthen the text ("ß" becomes "ss"), so positions in the result do not
  // map back to the input.
  bare.foldCase();
  std::u32string out;
  for (int32_t i = 0; i < bare.length();) {
    UChar32 c = bare.char32At(i);
    i += U16_LENGTH(c);
    // Blanks go too, so "Don't stop" folds to "dontstop"; a text without letters or digits folds
    // to an empty string.
    if (u_isalnum(c)) out += static_cast<char32_t>(c);
  }
  return out;
}

bool IsLetter(char32_t c) {
  return u_isalpha(static_cast<UChar32>(c));
}

// True for decimal digits of any script, not only 0 to 9.
bool IsDigit(char32_t c) {
  return u_isdigit(static_cast<UChar32>(c));
}

}  // namespace kestrane::text
