// The cards of REVIEW.DAT as the optimiser reads them.
#include <algorithm>
#include <unordered_map>

#include "study/optimize.hpp"
#include "study/parameters_line.hpp"
#include "study/review_log.hpp"

namespace kestrane::study::optimize {

LogHistory CardsOfLog(const std::string& path, const std::set<std::string>& paks) {
  LogHistory out;
  // A card's key: PAK, reference (as the line has it) and way. Only the
  // keys and each card's reviews are held, each review once.
  std::unordered_map<std::string, std::size_t> index;
  std::string key;
  LogLines lines(path);
  std::string_view line;
  while (lines.Next(line)) {
    auto f = ParseReviewFields(line);
    if (!f) {
      if (!IsParametersLine(line)) ++out.damaged;
      continue;
    }
    if (!paks.empty() && !paks.count(std::string(f->pak))) continue;
    ++out.grades;
    key.assign(f->pak);
    key += '\x1f';
    key.append(f->reference);
    key += f->way == Way::ReferenceToVerse ? 'R' : 'V';
    auto [it, added] = index.try_emplace(key, out.cards.size());
    if (added) out.cards.emplace_back();
    out.cards[it->second].push_back(
        {static_cast<std::int32_t>(f->day), static_cast<std::uint8_t>(f->grade)});
  }
  // In the order of their days; a day's grades in the log's order.
  for (Card& c : out.cards)
    std::stable_sort(c.begin(), c.end(),
                     [](const Review& a, const Review& b) { return a.day < b.day; });
  return out;
}

}  // namespace kestrane::study::optimize
