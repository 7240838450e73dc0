/*
 * Turns a review interval into a hint level, and a level into the card's lines with some words
 * blanked. HintedLines asks HiddenWords which words to hide and overwrites each with its
 * HiddenForm in a copy of the lines, so the card itself stays as it was.
 */
#include "recall/hints.hpp"

#include <algorithm>
#include <numeric>

namespace kestrane::recall {

int HintLevelForInterval(std::optional<double> intervalDays) {
  if (!intervalDays) return WholeVerseLevel;
  double d = *intervalDays;
  if (d < 1) return 1;
  if (d < 3) return 2;
  if (d < 7) return 3;
  if (d < 21) return FirstLettersLevel;
  return NoHintLevel;
}

std::vector<bool> HiddenWords(const std::vector<Word>& words, int level, int extra) {
  std::size_t n = words.size();
  std::vector<bool> hidden(n, false);
  level = std::clamp(level, WholeVerseLevel, NoHintLevel);
  // Adding 3 before dividing by 4 rounds up: 10 words at level 1 give 13 / 4 = 3 hidden.
  std::size_t count =
      level >= FirstLettersLevel
          ? n
          : (n * static_cast<std::size_t>(level) + FirstLettersLevel - 1) / FirstLettersLevel;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // The sort is stable, so words of equal length stay in reading order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return words[a].folded.size() > words[b].folded.size();
  });
  for (std::size_t i = 0; i < count; ++i) hidden[order[i]] = true;
  // An `extra` beyond the hidden words simply leaves none hidden.
  for (std::size_t i = 0; i < n && extra > 0; ++i)
    if (hidden[i]) {
      hidden[i] = false;
      --extra;
    }
  return hidden;
}

std::string HiddenForm(const Word& word, int level) {
  std::string out(static_cast<std::size_t>(word.length), '_');
  if (level < NoHintLevel && !out.empty()) out[0] = word.text[0];
  return out;
}

std::array<std::string, pak::LineCount> HintedLines(const pak::ScriptureCard& card,
                                                    const std::vector<Word>& words, int level,
                                                    int extra) {
  std::array<std::string, pak::LineCount> lines = card.lines;
  std::vector<bool> hidden = HiddenWords(words, level, extra);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!hidden[i]) continue;
    const Word& w = words[i];
    // The form is as long as the word, which keeps the columns of later words valid.
    lines[static_cast<std::size_t>(w.line)].replace(static_cast<std::size_t>(w.column),
                                                    static_cast<std::size_t>(w.length),
                                                    HiddenForm(w, level));
  }
  return lines;
}

}  // namespace kestrane::recall
