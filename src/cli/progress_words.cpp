/*
 * Lists the words missed in typed recall, as a table or as CSV, for the cards given and their line
 * cards. Both writers walk the cards through ForEachCard, which looks up a card's slips by PAK and
 * reference, and write its words in the order Ranked gives. AnyLineCard tells the caller
 * beforehand whether the cards' text is needed.
 */
#include "cli/progress_words.hpp"

#include <algorithm>
#include <set>

#include "recall/weak_words.hpp"
#include "storage/delimited.hpp"
#include "study/passage.hpp"
#include "study/session.hpp"

namespace kestrane::cli {

namespace {

// The words of a card, the most missed first, then the latest missed.
std::vector<const study::WordSlip*> Ranked(const study::CardSlips& c) {
  // Pointers into `c`, which must outlive the result; words with equal misses and last day keep
  // their stored order.
  std::vector<const study::WordSlip*> out;
  for (const auto& w : c.words) out.push_back(&w);
  std::stable_sort(out.begin(), out.end(), [](const auto* a, const auto* b) {
    if (a->misses != b->misses) return a->misses > b->misses;
    return a->lastMissed > b->lastMissed;
  });
  return out;
}

template <typename Each>
void ForEachCard(const std::vector<study::StudyCard>& cards, const Slips& slips, Each each) {
  // A verse's two ways share one PAK and reference: without this set its words would be listed
  // twice.
  std::set<std::pair<std::string, std::string>> done;
  for (const auto& c : recall::WithLineCards(cards)) {
    if (!done.insert({c.pak, c.reference}).second) continue;
    auto it = slips.find({c.pak, c.reference});
    if (it != slips.end() && !it->second.words.empty()) each(it->second);
  }
}

std::size_t Columns(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char ch : utf8) n += (ch & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string WordsTable(const std::vector<study::StudyCard>& cards, const Slips& slips) {
  std::string out;
  ForEachCard(cards, slips, [&](const study::CardSlips& c) {
    out += c.pak + "  " + c.reference + "\n";
    for (const auto* w : Ranked(c)) {
      std::string word = w->word.text;
      // Padded by columns, not bytes, to 16 and a gap of 2: a word of 5 columns gets 13 spaces,
      // one of 20 still gets 2.
      word.append(std::max<std::size_t>(Columns(word), 16) - Columns(word) + 2, ' ');
      std::string misses = std::to_string(w->misses) + (w->misses == 1 ? " miss" : " misses");
      misses.resize(std::max<std::size_t>(misses.size(), 11), ' ');
      out += "  ";
      out += word;
      out += misses;
      out += "  last " + study::DayText(w->lastMissed);
      out += w->Weak() ? "  weak\n" : "\n";
    }
  });
  if (out.empty()) return "No word missed in typed recall yet.\n";
  return out;
}

std::string WordsCsv(const std::vector<study::StudyCard>& cards, const Slips& slips) {
  std::string out = "pak,reference,word,place,misses,last_missed,right_since,weak\n";
  ForEachCard(cards, slips, [&](const study::CardSlips& c) {
    // The place counts from 1: index 0 is written as 1.
    for (const auto* w : Ranked(c))
      out += console::CsvField(c.pak) + "," + console::CsvField(c.reference) + "," +
             console::CsvField(w->word.text) + "," + std::to_string(w->word.index + 1) + "," +
             std::to_string(w->misses) + "," + study::DayText(w->lastMissed) + "," +
             std::to_string(w->rightSince) + "," + (w->Weak() ? "yes" : "no") + "\n";
  });
  return out;
}

bool AnyLineCard(const Slips& slips) {
  // The key is (PAK, reference); slips of every PAK count, not just those named.
  return std::any_of(slips.begin(), slips.end(), [](const auto& s) {
    return study::LineCardVerse(s.first.second).has_value();
  });
}

}  // namespace kestrane::cli
