#include "recall/words.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

#include "console/cp437.hpp"

namespace kestrane::recall {

namespace {

icu::UnicodeString FromCp437(std::string_view cp437) {
  // Every character of code page 437 is in the Basic Multilingual Plane, so
  // UTF-16 index i is byte i of the line.
  icu::UnicodeString s;
  for (char c : cp437)
    s.append(static_cast<UChar32>(console::Cp437ToUnicode(static_cast<std::uint8_t>(c))));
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
  return std::unique_ptr<icu::BreakIterator>(prototype->clone());
}

void AppendWords(icu::BreakIterator& it, std::string_view cp437Line, int line,
                 std::vector<Word>& words) {
  icu::UnicodeString text = FromCp437(cp437Line);
  it.setText(text);
  int32_t start = it.first();
  for (int32_t end = it.next(); end != icu::BreakIterator::DONE; start = end, end = it.next()) {
    // Rule status below UBRK_WORD_NONE_LIMIT: blanks and punctuation.
    if (it.getRuleStatus() < UBRK_WORD_NONE_LIMIT) continue;
    Word w;
    w.line = line;
    w.column = start;
    w.length = end - start;
    w.text = std::string(
        cp437Line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    w.folded = FoldCp437(w.text);
    if (!w.folded.empty()) words.push_back(std::move(w));
  }
}

}  // namespace

std::u32string Fold(std::u32string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU NFD: ") + u_errorName(status));
  icu::UnicodeString s;
  for (char32_t c : text) s.append(static_cast<UChar32>(c));
  icu::UnicodeString decomposed = nfd->normalize(s, status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU NFD: ") + u_errorName(status));
  icu::UnicodeString bare;
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
  }
  bare.foldCase();
  std::u32string out;
  for (int32_t i = 0; i < bare.length();) {
    UChar32 c = bare.char32At(i);
    i += U16_LENGTH(c);
    if (u_isalnum(c)) out += static_cast<char32_t>(c);
  }
  return out;
}

std::u32string FoldCp437(std::string_view cp437) {
  std::u32string text;
  for (char c : cp437) text += console::Cp437ToUnicode(static_cast<std::uint8_t>(c));
  return Fold(text);
}

std::vector<Word> FindWords(std::string_view cp437Line, int line) {
  std::vector<Word> words;
  AppendWords(*WordIterator(), cp437Line, line, words);
  return words;
}

std::vector<Word> FindWords(const pak::ScriptureCard& card) {
  std::vector<Word> words;
  auto it = WordIterator();
  for (int k = 0; k < pak::LineCount; ++k)
    AppendWords(*it, card.lines[static_cast<std::size_t>(k)], k, words);
  return words;
}

}  // namespace kestrane::recall
