/*
 * Chooses what to drill from the slips on record, and turns a finished typing back into missed
 * words. Both directions identify a word by its place among the card's words together with its
 * UTF-8 text. When only the weak words are asked, the places filled in by WeakWords let MissedOf
 * translate the shortened list back to the full verse.
 */
#include "recall/weak_words.hpp"

#include <algorithm>

#include "base/cp437.hpp"
#include "study/passage.hpp"

namespace kestrane::recall {

std::vector<study::StudyCard> LineCards(const std::vector<study::StudyCard>& cards) {
  std::vector<study::StudyCard> longVerses;
  for (const auto& c : cards)
    if (c.way == study::Way::ReferenceToVerse && study::LongVerse(c.card)) longVerses.push_back(c);
  return study::PassageOrder(longVerses);
}

std::vector<study::StudyCard> WithLineCards(const std::vector<study::StudyCard>& cards) {
  std::map<std::pair<std::string, std::string>, std::vector<study::StudyCard>> linesOf;
  // The line cards are grouped under their verse's PAK and reference, the same key a verse card is
  // looked up by below. Each line card's reference must yield a verse, since the result is
  // dereferenced directly.
  for (auto& l : LineCards(cards))
    linesOf[{l.pak, std::string(*study::LineCardVerse(l.reference))}].push_back(std::move(l));
  std::vector<study::StudyCard> out;
  out.reserve(cards.size());
  for (const auto& c : cards) {
    out.push_back(c);
    if (c.way != study::Way::ReferenceToVerse) continue;
    auto lines = linesOf.find({c.pak, c.reference});
    if (lines == linesOf.end()) continue;
    for (auto& l : lines->second) out.push_back(std::move(l));
    linesOf.erase(lines);  // once, should the PAK hold the verse twice
  }
  return out;
}

std::vector<study::StudyCard> WeakCards(const std::vector<study::StudyCard>& cards,
                                        const Slips& slips) {
  std::vector<std::pair<long, const study::StudyCard*>> weak;
  for (const auto& c : cards) {
    if (c.way != study::Way::ReferenceToVerse) continue;
    auto it = slips.find({c.pak, c.reference});
    if (it != slips.end() && it->second.Weak()) weak.emplace_back(it->second.lastSlip, &c);
  }
  // Stable, so cards with equal lastSlip keep their order in `cards`: slips at 5, 9 and 5 for A, B
  // and C give B, A, C.
  std::stable_sort(weak.begin(), weak.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<study::StudyCard> out;
  out.reserve(weak.size());
  for (const auto& [when, c] : weak) out.push_back(*c);
  return out;
}

std::vector<Word> WeakWords(const std::vector<Word>& words, const study::CardSlips* slips,
                            std::vector<int>& places) {
  std::vector<Word> out;
  places.clear();
  if (!slips) return out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    study::MissedWord w{static_cast<int>(i), console::Cp437ToUtf8(words[i].text)};
    // Place and text must both agree, so a slip recorded for other text at this place is passed
    // over.
    for (const auto& s : slips->words)
      if (s.word == w && s.Weak()) {
        out.push_back(words[i]);
        places.push_back(static_cast<int>(i));
      }
  }
  return out;
}

std::vector<study::MissedWord> MissedOf(const TypedRecall& typed, const std::vector<int>& places) {
  std::vector<study::MissedWord> out;
  for (std::size_t i = 0; i < typed.words().size(); ++i) {
    Mark m = typed.mark(i);
    if (m != Mark::Missed && m != Mark::Hinted) continue;
    // With places {2, 5}, a miss on typed word 1 is reported at place 5; with `places` empty it
    // stays 1.
    int place = i < places.size() ? places[i] : static_cast<int>(i);
    out.push_back({place, console::Cp437ToUtf8(typed.words()[i].text)});
  }
  return out;
}

}  // namespace kestrane::recall
