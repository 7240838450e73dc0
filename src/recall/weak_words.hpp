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

// The line cards of the long verses among `cards` (study/passage.hpp), in
// their order: what a long verse is learnt by as a passage.
std::vector<study::StudyCard> LineCards(const std::vector<study::StudyCard>& cards);

// `cards` as given, each long verse asked reference to verse followed by
// its line cards: every card typing can have missed words of.
std::vector<study::StudyCard> WithLineCards(const std::vector<study::StudyCard>& cards);

// The cards (of `cards`, those asked reference to verse: verses and line
// cards) with a weak word, the most recent slip first.
std::vector<study::StudyCard> WeakCards(const std::vector<study::StudyCard>& cards,
                                        const Slips& slips);

// The weak words of a card among `words` (FindWords of the card), and the
// place of each among them.
std::vector<Word> WeakWords(const std::vector<Word>& words, const study::CardSlips* slips,
                            std::vector<int>& places);

// The words typing marked missed or asked for, by their places.
std::vector<study::MissedWord> MissedOf(const TypedRecall& typed, const std::vector<int>& places);

}  // namespace kestrane::recall
