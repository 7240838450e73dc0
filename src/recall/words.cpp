/*
 * Cuts code page 437 lines into words and folds text for comparison, both through the text engine.
 * Card words and typed text go through the same Fold, so a plain string comparison can judge them.
 * An error reported by the engine is thrown as std::runtime_error.
 */
#include "recall/words.hpp"

#include <stdexcept>

#include "base/cp437.hpp"
#include "text/engine.hpp"

namespace kestrane::recall {

namespace {

std::u32string FromCp437(std::string_view cp437) {
  // Every character of code page 437 is one character of Unicode, so
  // character i is byte i of the line.
  std::u32string text;
  for (char c : cp437) text += console::Cp437ToUnicode(static_cast<std::uint8_t>(c));
  return text;
}

void AppendWords(std::string_view cp437Line, int line, std::vector<Word>& words) {
  std::vector<text::WordSpan> spans;
  if (auto why = TextEngine().findWords(FromCp437(cp437Line), spans))
    throw std::runtime_error(*why);
  for (const text::WordSpan& s : spans) {
    Word w;
    w.line = line;
    w.column = s.start;
    w.length = s.length;
    w.text = std::string(
        cp437Line.substr(static_cast<std::size_t>(s.start), static_cast<std::size_t>(s.length)));
    w.folded = FoldCp437(w.text);
    // A piece that folds to nothing could not be matched by any typed letter, so it is dropped.
    // Dropping it also shifts the index of the words after it, which weak_words.cpp uses as their
    // place.
    if (!w.folded.empty()) words.push_back(std::move(w));
  }
}

}  // namespace

const text::Engine& TextEngine() {
  auto engine = text::Load();
  if (!engine) throw std::runtime_error(engine.error().what);
  return **engine;
}

std::u32string Fold(std::u32string_view text) {
  std::u32string out;
  if (auto why = TextEngine().fold(text, out)) throw std::runtime_error(*why);
  return out;
}

std::u32string FoldCp437(std::string_view cp437) {
  return Fold(FromCp437(cp437));
}

std::vector<Word> FindWords(std::string_view cp437Line, int line) {
  std::vector<Word> words;
  AppendWords(cp437Line, line, words);
  return words;
}

std::vector<Word> FindWords(const pak::ScriptureCard& card) {
  std::vector<Word> words;
  // Each line is searched by itself, so a word cannot run across two lines.
  for (int k = 0; k < pak::LineCount; ++k)
    AppendWords(card.lines[static_cast<std::size_t>(k)], k, words);
  return words;
}

}  // namespace kestrane::recall
