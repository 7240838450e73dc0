// kestrane progress --words: per card, the words typed recall missed, the
// most often first, with the day of the last miss and whether the word is
// still weak (not yet typed right twice in a row since).
#pragma once

#include <string>
#include <vector>

#include "study/missed_words.hpp"
#include "study/schedule.hpp"

namespace kestrane::cli {

using Slips = std::map<std::pair<std::string, std::string>, study::CardSlips>;

// The cards of `cards` (in their order) with a missed word, a long verse's
// line cards (learnt as a passage) after it.
std::string WordsTable(const std::vector<study::StudyCard>& cards, const Slips& slips);
// A row a word: pak,reference,word,place,misses,last_missed,right_since,weak.
std::string WordsCsv(const std::vector<study::StudyCard>& cards, const Slips& slips);

// Whether a line card of a long verse has slips: the cards' text is needed
// to list it.
bool AnyLineCard(const Slips& slips);

}  // namespace kestrane::cli
