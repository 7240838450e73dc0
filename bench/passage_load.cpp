// The load of passages over a year: a simulated user adds a chapter a week
// (the lengths of the first 52 psalms, each a PAK of its own) and studies
// every day with study --passage. Each answer is recalled with the
// probability the scheduler gives the card that day (a fixed random
// sequence); a missed card is asked again in the same session and then
// recalled. The figure is the largest day's number of cards asked against
// the average day, without a cap and with --per-day caps, side by side.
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
  std::vector<int> days;
  int unseen = 0, overdue = 0;  // at the year's end: never asked, due and waiting
  double Average() const {
    double sum = 0;
    for (int d : days) sum += d;
    return sum / static_cast<double>(days.size());
  }
  int Largest() const { return *std::max_element(days.begin(), days.end()); }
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

Load Simulate(int newLimit, int perDay) {
  const fsrs::Parameters p;
  const fsrs::Model model(p);
  Schedule schedule(p);
  std::mt19937 random(20261225);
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
    int asked = 0;
    for (const StudyCard& c : PlanPassageDay(order, schedule, today, newLimit, perDay)) {
      const CardState* s = schedule.Find(c.pak, c.reference, c.way);
      double recall =
          s ? model.Retrievability(s->memory, static_cast<int>(today - s->lastDay)) : 1.0;
      bool knew = draw(random) < recall;
      schedule.Apply(c.pak, c.reference, c.way, today,
                     knew ? fsrs::Grade::Good : fsrs::Grade::Again);
      ++asked;
      if (!knew) {  // asked again in the session, and known then
        schedule.Apply(c.pak, c.reference, c.way, today, fsrs::Grade::Good);
        ++asked;
      }
    }
    load.days.push_back(asked);
  }
  const long end = first + 365;
  for (const StudyCard& c : order) {
    const CardState* s = schedule.Find(c.pak, c.reference, c.way);
    load.unseen += !s;
    load.overdue += s && s->dueDay < end;
  }
  return load;
}

}  // namespace

int main() {
  std::printf("passage load over a year, a chapter a week (cards asked a day)\n");
  std::printf("%-24s %8s %8s %8s %14s %8s %8s\n", "", "average", "largest", "ratio",
              "against month", "unseen", "overdue");
  struct Run {
    const char* name;
    int newLimit, perDay;
  } runs[] = {
      {"no cap (--new 10)", 10, 0},      {"no cap (--new 100)", 100, 0},
      {"--per-day 5 (--new 10)", 10, 5}, {"--per-day 4 (--new 10)", 10, 4},
      {"--per-day 3 (--new 10)", 10, 3},
  };
  for (const Run& r : runs) {
    Load l = Simulate(r.newLimit, r.perDay);
    std::printf("%-24s %8.1f %8d %8.2f %14.2f %8d %8d\n", r.name, l.Average(), l.Largest(),
                l.Largest() / l.Average(), l.LargestAgainstItsMonth(), l.unseen, l.overdue);
  }
  return 0;
}
