// study --weak and the words typing missed: which cards and which of their
// words to drill, from the slips the history keeps (study/missed_words.hpp).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "recall/typing.hpp"
#include "study/missed_words.hpp"
#include "study/schedule.hpp"

namespace kestrane::recall {

using Slips = std::map<std::pair<std::string, std::string>, study::CardSlips>;

// The cards (of `order`, reference to verse) with a weak word, the most
// recent slip first.
std::vector<study::StudyCard> WeakCards(const std::vector<study::StudyCard>& order,
                                        const Slips& slips);

// The weak words of a card among `words` (FindWords of the card), and the
// place of each among them.
std::vector<Word> WeakWords(const std::vector<Word>& words, const study::CardSlips* slips,
                            std::vector<int>& places);

// The words typing marked missed or asked for, by their places.
std::vector<study::MissedWord> MissedOf(const TypedRecall& typed, const std::vector<int>& places);

}  // namespace kestrane::recall
