// Hints that fade as a verse becomes known. Level 0 shows the whole verse;
// each level hides more of its words, the longest first; level 4 shows only
// first letters, and level 5 nothing but blanks. A hidden word keeps its
// place on the card: its first letter (none at level 5), then "_" for the
// rest, so the lines never move. Pure and deterministic: the same card at
// the same level always looks the same.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "pak/card.hpp"
#include "recall/words.hpp"

namespace kestrane::recall {

inline constexpr int WholeVerseLevel = 0;
inline constexpr int FirstLettersLevel = 4;  // the last hint
inline constexpr int NoHintLevel = 5;        // blanks only

// The level for a card by its scheduled interval in days (nullopt: never
// reviewed). The interval is what the scheduler thinks the card will keep:
//   never reviewed        0  the whole verse, to learn it
//   under 1 day           1  a quarter of the words hidden
//   1 to under 3 days     2  half hidden
//   3 to under 7 days     3  three quarters hidden
//   7 to under 21 days    4  first letters only
//   21 days and more      5  no hint
int HintLevelForInterval(std::optional<double> intervalDays);

// Whether each word is hidden at `level`, after `extra` more words were
// asked for (each shows the first hidden word in reading order). Levels 1-3
// hide a quarter, a half and three quarters of the words, rounded up,
// longest first (by letters; the earlier of two as long), levels 4 and 5 all.
std::vector<bool> HiddenWords(const std::vector<Word>& words, int level, int extra = 0);

// The six lines of the card as the hint shows them (code page 437).
std::array<std::string, pak::LineCount> HintedLines(const pak::ScriptureCard& card,
                                                    const std::vector<Word>& words, int level,
                                                    int extra = 0);

// A word as it shows when hidden: its first letter and "_" for the rest, or
// "_" throughout at `NoHintLevel`.
std::string HiddenForm(const Word& word, int level);

}  // namespace kestrane::recall
