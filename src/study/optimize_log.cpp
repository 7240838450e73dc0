// The cards of REVIEW.DAT as the optimiser reads them.
#include <algorithm>
#include <unordered_map>

#include "study/history.hpp"
#include "study/optimize.hpp"
#include "study/review_log.hpp"
#include "study/schedule.hpp"

namespace kestrane::study::optimize {

LogHistory CardsOfLog(const std::string& path, const std::set<std::string>& paks) {
  LogHistory out;
  // A card's key: PAK, reference (as the line has it) and way. Only the
  // keys and each card's reviews are held, each review once.
  std::unordered_map<std::string, std::size_t> index;
  std::string key;
  // The grades as replay takes them: several devices' in their merged
  // order, each once, those taken back left out, renamed cards followed.
  ReplayCounts counts;
  history::ForEachMergedGrade(
      path,
      [&](std::string_view pak, std::string_view reference, const ReviewFields& f) {
        if (!paks.empty() && !paks.count(std::string(pak))) return;
        ++out.grades;
        key.assign(pak);
        key += '\x1f';
        key.append(reference);
        key += f.way == Way::ReferenceToVerse ? 'R' : 'V';
        auto [it, added] = index.try_emplace(key, out.cards.size());
        if (added) out.cards.emplace_back();
        out.cards[it->second].push_back(
            {static_cast<std::int32_t>(f.day), static_cast<std::uint8_t>(f.grade)});
      },
      &counts);
  out.damaged = counts.damaged;
  // In the order of their days; a day's grades in the log's order.
  for (Card& c : out.cards)
    std::stable_sort(c.begin(), c.end(),
                     [](const Review& a, const Review& b) { return a.day < b.day; });
  return out;
}

}  // namespace kestrane::study::optimize
