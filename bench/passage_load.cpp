// The load of passages over a year: a simulated user adds a chapter a week
// (the lengths of the first 52 psalms, each a PAK of its own) and studies
// every day with study --passage. Each answer is recalled with the
// probability the scheduler gives the card that day (a fixed random
// sequence); a missed card is asked again in the same session and then
// recalled. The figure is the largest day's number of cards asked against
// the average day, without a cap and with --per-day caps, side by side.
// One run of answers can be lucky or not, so each setting is simulated with
// several random sequences: the median and the worst of them are shown. A
// day's load counts each ask (a missed card twice); "cards" counts each card
// once, as due --passage and the cap count them.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "study/passage.hpp"

namespace {

using namespace kestrane::study;

constexpr int kChapterVerses[52] = {6,  12, 8,  8,  12, 10, 17, 9,  20, 18, 7,  8,  6,
                                    7,  5,  11, 15, 50, 14, 9,  13, 31, 6,  10, 22, 12,
                                    14, 9,  11, 12, 24, 11, 22, 22, 28, 12, 40, 22, 13,
                                    17, 13, 11, 5,  26, 17, 11, 9,  14, 20, 23, 19, 9};

struct Load {
  std::vector<int> days;        // asks a day
  std::vector<int> cards;       // cards a day
  int unseen = 0, overdue = 0;  // at the year's end: never asked, due and waiting
  static double Average(const std::vector<int>& days) {
    double sum = 0;
    for (int d : days) sum += d;
    return sum / static_cast<double>(days.size());
  }
  double Average() const { return Average(days); }
  // The last four weeks' average against the year's: what the load has
  // grown to, that even a perfectly level last month would be.
  double End() const { return Average(std::vector<int>(days.end() - 28, days.end())) / Average(); }
  double Ratio() const { return *std::max_element(days.begin(), days.end()) / Average(); }
  double CardsRatio() const {
    return *std::max_element(cards.begin(), cards.end()) / Average(cards);
  }
  // The load grows all year as chapters are added, so each day is also set
  // against the average of the four weeks around it: the largest of those.
  double LargestAgainstItsMonth() const {
    double most = 0;
    for (std::size_t d = 0; d < days.size(); ++d) {
      std::size_t from = d < 14 ? 0 : d - 14, to = std::min(days.size(), from + 28);
      from = to - std::min<std::size_t>(28, to);
      double sum = 0;
      for (std::size_t k = from; k < to; ++k) sum += days[k];
      double mean = sum / static_cast<double>(to - from);
      if (d >= 28 && mean > 0) most = std::max(most, days[d] / mean);
    }
    return most;
  }
};

Load Simulate(int newLimit, int perDay, unsigned seed) {
  const fsrs::Parameters p;
  const fsrs::Model model(p);
  Schedule schedule(p);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> draw(0, 1);
  std::vector<StudyCard> order;
  Load load;
  const long first = DayNumber(2027, 1, 1);
  for (int day = 0; day < 365; ++day) {
    const long today = first + day;
    if (day % 7 == 0 && day / 7 < 52) {
      int chapter = day / 7;
      std::string pak = "PS" + std::to_string(chapter + 1) + ".PAK";
      for (int v = 1; v <= kChapterVerses[chapter]; ++v) {
        StudyCard c;
        c.pak = pak;
        c.reference = "Ps " + std::to_string(chapter + 1) + ":" + std::to_string(v);
        order.push_back(c);
      }
    }
    int asked = 0, cards = 0;
    for (const StudyCard& c : PlanPassageDay(order, schedule, today, newLimit, perDay)) {
      const CardState* s = schedule.Find(c.pak, c.reference, c.way);
      double recall =
          s ? model.Retrievability(s->memory, static_cast<int>(today - s->lastDay)) : 1.0;
      bool knew = draw(random) < recall;
      schedule.Apply(c.pak, c.reference, c.way, today,
                     knew ? fsrs::Grade::Good : fsrs::Grade::Again);
      ++asked;
      ++cards;
      if (!knew) {  // asked again in the session, and known then
        schedule.Apply(c.pak, c.reference, c.way, today, fsrs::Grade::Good);
        ++asked;
      }
    }
    load.days.push_back(asked);
    load.cards.push_back(cards);
  }
  const long end = first + 365;
  for (const StudyCard& c : order) {
    const CardState* s = schedule.Find(c.pak, c.reference, c.way);
    load.unseen += !s;
    load.overdue += s && s->dueDay < end;
  }
  return load;
}

// The median and the largest of one figure over the runs.
struct Spread {
  double median, worst;
};
Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.back()};
}

}  // namespace

int main() {
  constexpr unsigned kSeeds[] = {20261225, 1, 2, 3, 4, 5, 6, 7, 8};
  std::printf("passage load over a year, a chapter a week (cards asked a day)\n");
  std::printf("largest day against the average: median (worst) of %zu runs\n", std::size(kSeeds));
  std::printf("%-24s %7s %14s %14s %14s %9s %6s %7s\n", "", "average", "year", "month",
              "cards/year", "last/year", "unseen", "overdue");
  struct Run {
    const char* name;
    int newLimit, perDay;
  } runs[] = {
      {"no cap (--new 10)", 10, 0},      {"no cap (--new 100)", 100, 0},
      {"--per-day 5 (--new 10)", 10, 5}, {"--per-day 4 (--new 10)", 10, 4},
      {"--per-day 3 (--new 10)", 10, 3},
  };
  for (const Run& r : runs) {
    std::vector<double> average, year, month, cards, end;
    int unseen = 0, overdue = 0;
    for (unsigned seed : kSeeds) {
      Load l = Simulate(r.newLimit, r.perDay, seed);
      average.push_back(l.Average());
      year.push_back(l.Ratio());
      month.push_back(l.LargestAgainstItsMonth());
      cards.push_back(l.CardsRatio());
      end.push_back(l.End());
      unseen = std::max(unseen, l.unseen);
      overdue = std::max(overdue, l.overdue);
    }
    auto show = [](const Spread& s) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f (%.2f)", s.median, s.worst);
      return std::string(text);
    };
    std::printf("%-24s %7.1f %14s %14s %14s %9.2f %6d %7d\n", r.name, SpreadOf(average).median,
                show(SpreadOf(year)).c_str(), show(SpreadOf(month)).c_str(),
                show(SpreadOf(cards)).c_str(), SpreadOf(end).median, unseen, overdue);
  }
  return 0;
}
