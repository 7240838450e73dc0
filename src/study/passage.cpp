#include "study/passage.hpp"

#include <algorithm>
#include <cmath>

namespace kestrane::study {

std::string LineCardReference(std::string_view verse, int line) {
  return std::string(verse) + " \xE2\x80\x94 line " + std::to_string(line);
}

bool LongVerse(const pak::ScriptureCard& card) {
  return std::count_if(card.lines.begin(), card.lines.end(), [](const std::string& line) {
           return line.find_first_not_of(' ') != line.npos;
         }) > LongVerseLines;
}

std::optional<std::string_view> LineCardVerse(std::string_view reference) {
  constexpr std::string_view dash = " \xE2\x80\x94 line ";
  std::size_t at = reference.rfind(dash);
  if (at == reference.npos || at + dash.size() == reference.size()) return std::nullopt;
  for (char c : reference.substr(at + dash.size()))
    if (c < '0' || c > '9') return std::nullopt;
  return reference.substr(0, at);
}

std::vector<StudyCard> PassageOrder(const std::vector<StudyCard>& cards) {
  std::vector<StudyCard> order;
  auto filled = [](const std::string& line) { return line.find_first_not_of(' ') != line.npos; };
  for (const auto& c : cards) {
    if (c.way != Way::ReferenceToVerse) continue;
    const auto& lines = c.card.lines;
    if (!LongVerse(c.card)) {
      order.push_back(c);
      continue;
    }
    int number = 0;
    for (std::size_t row = 0; row < lines.size(); ++row) {
      if (!filled(lines[row])) continue;
      StudyCard line{c.pak, LineCardReference(c.reference, ++number), {}, c.way};
      line.card.reference = c.card.reference;
      line.card.lines[row] = lines[row];
      order.push_back(std::move(line));
    }
  }
  return order;
}

std::vector<const StudyCard*> ContextOf(const std::vector<StudyCard>& order, const StudyCard& card,
                                        int context) {
  std::vector<const StudyCard*> out;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i].pak != card.pak || order[i].reference != card.reference) continue;
    for (std::size_t k = i; k > 0 && static_cast<int>(out.size()) < context; --k) {
      if (order[k - 1].pak != card.pak) break;
      out.insert(out.begin(), &order[k - 1]);
    }
    break;
  }
  return out;
}

namespace {

struct Passage {
  std::size_t from = 0, to = 0;  // its verses in the order
  int room = 0;                  // cards it may still ask today
  std::vector<std::size_t> chosen, fresh;
};

struct Candidate {
  long dueDay;
  std::size_t index, passage;
};

// New verses a day under a cap: a seventh of those waiting, so a chapter
// added enters over a week; but no more than about a third of the reviews
// the schedule asks a day (two at least), so a long chapter enters over
// more days rather than doubling the load while it does.
long NewShare(long waiting, double rate) {
  return std::min((waiting + 6) / 7, std::max(2L, static_cast<long>(std::ceil(rate * 0.3))));
}

}  // namespace

std::vector<StudyCard> PlanPassageDay(const std::vector<StudyCard>& order, const Schedule& schedule,
                                      long today, int newLimit, int perDay) {
  std::vector<Passage> passages;
  std::vector<Candidate> due, early;
  // The reviews a day the schedule asks for on average: each card once in
  // its interval.
  double rate = 0;
  long waiting = 0;    // verses not asked before today
  long doneToday = 0;  // cards graded today, new ones (newToday) included
  long newToday = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (passages.empty() || order[i].pak != order[passages.back().from].pak) {
      if (!passages.empty()) passages.back().to = i;
      passages.push_back({i, i, perDay > 0 ? perDay : static_cast<int>(order.size()), {}, {}});
    }
    const StudyCard& c = order[i];
    const CardState* s = schedule.Find(c.pak, c.reference, c.way);
    if (!s) {
      ++waiting;
      continue;
    }
    const long interval = s->dueDay - s->lastDay;
    rate += 1.0 / static_cast<double>(std::max(1L, interval));
    if (s->lastDay == today) {
      --passages.back().room;  // asked today already
      ++doneToday;
      if (s->firstDay == today) {  // new today: still waiting at the day's start
        ++newToday;
        ++waiting;
      }
    } else if (s->dueDay <= today) {
      due.push_back({s->dueDay, i, passages.size() - 1});
    } else if (perDay > 0 && interval >= 4 && s->dueDay <= today + std::max(1L, interval / 3)) {
      // Within the last third of an interval of four days or more: asked
      // early on a day with room.
      early.push_back({s->dueDay, i, passages.size() - 1});
    }
  }
  if (!passages.empty()) passages.back().to = order.size();
  auto byDue = [](const Candidate& a, const Candidate& b) { return a.dueDay < b.dueDay; };
  std::stable_sort(due.begin(), due.end(), byDue);
  std::stable_sort(early.begin(), early.end(), byDue);
  long newRoom = std::max(0, newLimit - schedule.NewOn(today));
  // With a cap the day is levelled across passages too: it asks the
  // reviews the schedule asks a day on average and the day's share of new
  // verses, those graded today included. Due cards past that wait (the
  // least overdue first) for a lighter day; on a light day cards near
  // their due day are asked early.
  long budget = static_cast<long>(order.size()), share = 0;
  if (perDay > 0) {
    share = std::min<long>(newLimit, NewShare(waiting, rate));
    budget = static_cast<long>(std::ceil(rate)) + share - doneToday;
    share = std::max(0L, share - newToday);
    newRoom = std::min(newRoom, share);
  }
  long asked = 0;
  auto take = [&](const std::vector<Candidate>& list, long most) {
    for (const Candidate& c : list) {
      if (asked >= most) break;
      Passage& p = passages[c.passage];
      if (p.room <= 0) continue;
      p.chosen.push_back(c.index);
      --p.room;
      ++asked;
    }
  };
  // A backlog (after days away) still drains within about a week.
  take(due, std::max(budget - share, static_cast<long>(due.size() + 6) / 7));
  for (Passage& p : passages) {
    // New verses: the ones after the last verse graded so far, in order.
    // A verse left new behind a graded one (added to the PAK later in its
    // middle) comes first, as soon as the verse before it is graded.
    bool previousGraded = true;
    for (std::size_t i = p.from; i < p.to && p.room > 0 && newRoom > 0; ++i) {
      const StudyCard& c = order[i];
      bool graded = schedule.Find(c.pak, c.reference, c.way) != nullptr;
      if (!graded && previousGraded) {
        p.fresh.push_back(i);
        --p.room;
        --newRoom;
        ++asked;
        continue;  // the next may follow it today
      }
      previousGraded = graded;
    }
  }
  take(early, budget);
  std::vector<StudyCard> plan;
  for (Passage& p : passages) {
    std::sort(p.chosen.begin(), p.chosen.end());
    for (std::size_t i : p.chosen) plan.push_back(order[i]);
    for (std::size_t i : p.fresh) plan.push_back(order[i]);
  }
  return plan;
}

}  // namespace kestrane::study
