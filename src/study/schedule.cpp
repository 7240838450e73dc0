/*
 * Holds each graded card's memory and due day, advances them grade by grade, and picks the cards a
 * day asks. Apply and Preview both go through Next, so a previewed interval is the one a real
 * grade would set. The order of grades matters, since each result starts from the memory the
 * card's last grade left and from its sibling's due day. Planning changes no card: PlanIndexOf
 * looks up each card, orders the due ones and fills the remaining room with new ones, and PlanDay
 * turns its indices into cards.
 */
#include "study/schedule.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace kestrane::study {

std::size_t HashKey(std::string_view key) {
  // The length goes into the seed because the tail is padded with zeros: otherwise a short key and
  // the same key with a zero byte added would hash alike.
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, key.data() + i, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, key.data() + i, key.size() - i);
  h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

namespace {
int Index(Way w) {
  return w == Way::ReferenceToVerse ? 0 : 1;
}
}  // namespace

// The separator keeps "AB" + "C" apart from "A" + "BC". The result is the shared scratch string,
// overwritten by the next lookup; const lookups write it too, so two threads must not look up in
// one Schedule at once.
const std::string& Schedule::Key(std::string_view pak, std::string_view reference) const {
  key_.clear();
  key_.append(pak);
  key_ += '\x1f';
  key_.append(reference);
  return key_;
}

const Schedule::Verse* Schedule::FindVerse(std::string_view pak, std::string_view reference) const {
  auto it = verses_.find(Key(pak, reference));
  return it == verses_.end() ? nullptr : &it->second;
}

const CardState* Schedule::Find(std::string_view pak, std::string_view reference, Way way) const {
  const Verse* v = FindVerse(pak, reference);
  return v && v->graded[Index(way)] ? &v->way[Index(way)] : nullptr;
}

std::array<const CardState*, 2> Schedule::FindWays(std::string_view pak,
                                                   std::string_view reference) const {
  const Verse* v = FindVerse(pak, reference);
  if (!v) return {nullptr, nullptr};
  return {v->graded[0] ? &v->way[0] : nullptr, v->graded[1] ? &v->way[1] : nullptr};
}

fsrs::Outcome Schedule::Next(const Verse* v, int way, long day, fsrs::Grade g) const {
  const bool graded = v && v->graded[way];
  const CardState* now = graded ? &v->way[way] : nullptr;
  fsrs::Memory m = now ? now->memory : fsrs::Memory{};
  // A grade dated before the last one counts as zero days later, not as a negative time.
  int elapsed = now ? static_cast<int>(std::max(0L, day - now->lastDay)) : 0;
  fsrs::Outcome o = model_.Review(m, elapsed, g);
  // The other way is due that day: this one a day later.
  if (v && v->graded[1 - way] && v->way[1 - way].dueDay == day + o.interval) ++o.interval;
  return o;
}

std::array<fsrs::Outcome, 4> Schedule::Preview(std::string_view pak, std::string_view reference,
                                               Way way, long day) const {
  const Verse* v = FindVerse(pak, reference);
  std::array<fsrs::Outcome, 4> out;
  for (int g = 1; g <= 4; ++g)
    out[static_cast<std::size_t>(g - 1)] = Next(v, Index(way), day, static_cast<fsrs::Grade>(g));
  return out;
}

void Schedule::Apply(std::string_view pak, std::string_view reference, Way way, long day,
                     fsrs::Grade g) {
  Apply(VerseOf(pak, reference), way, day, g);
}

Schedule::Verse& Schedule::VerseOf(std::string_view pak, std::string_view reference) {
  auto it = verses_.find(Key(pak, reference));
  // Reuses the key the lookup just left in key_, so nothing that calls Key may come between. Map
  // elements do not move when the table grows, which keeps the returned reference good.
  if (it == verses_.end()) it = verses_.emplace(key_, Verse{}).first;
  return it->second;
}

void Schedule::Apply(Verse& v, Way way, long day, fsrs::Grade g) {
  const int w = Index(way);
  // Has to run before the changes below, as it reads the old memory, last day and graded flag.
  fsrs::Outcome o = Next(&v, w, day, g);
  CardState& c = v.way[w];
  if (!v.graded[w]) {
    v.graded[w] = true;
    ++cardCount_;
    c.firstDay = day;
    ++firstGrades_[day];
  }
  c.memory = o.memory;
  // A late line with an earlier date does not move the last day back, though the due day is still
  // counted from that line's own date.
  c.lastDay = std::max(c.lastDay, day);
  c.dueDay = day + o.interval;
  ++c.reviews;
  if (g == fsrs::Grade::Again) ++c.lapses;
}

int Schedule::NewOn(long day) const {
  auto it = firstGrades_.find(day);
  return it == firstGrades_.end() ? 0 : it->second;
}

void Schedule::Merge(Schedule&& other) {
  // The two schedules must share no verse: emplace would keep the one already here, while the
  // counts below would add both.
  for (auto& [key, verse] : other.verses_) verses_.emplace(key, verse);
  cardCount_ += other.cardCount_;
  for (const auto& [day, n] : other.firstGrades_) firstGrades_[day] += n;
  other.verses_.clear();
}

namespace {

template <class Card>
DayPlanIndex PlanIndexOf(const std::vector<Card>& cards, const Schedule& schedule, long today,
                         int newLimit) {
  DayPlanIndex plan;
  struct Due {
    long overdue;
    std::size_t index;
  };
  std::vector<Due> due;
  // Each card's state, looked up once.
  std::vector<const CardState*>& states = plan.states;
  states.resize(cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const auto& c = cards[i];
    const CardState* s = states[i] = schedule.Find(c.pak, c.reference, c.way);
    if (!s) {
      ++plan.newAvailable;
      continue;
    }
    if (s->dueDay <= today)
      due.push_back({today - s->dueDay, i});
    else if (!plan.nextDue || s->dueDay < *plan.nextDue)
      plan.nextDue = s->dueDay;
  }
  // Stable, so cards equally overdue keep their order in `cards`.
  std::stable_sort(due.begin(), due.end(),
                   [](const Due& a, const Due& b) { return a.overdue > b.overdue; });
  // Verses with a way asked today, by their card's PAK and reference (the
  // cards outlive the set).
  std::unordered_set<VerseView, VerseViewHash> askedToday;
  askedToday.reserve(due.size() + static_cast<std::size_t>(std::max(0, newLimit)) + 16);
  auto asked = [&](const Card& c) {  // true when newly asked
    return askedToday.insert(VerseView(c.pak, c.reference)).second;
  };
  // Verses graded today go in first, so that their other way is held back in both loops below.
  for (std::size_t i = 0; i < cards.size(); ++i)
    if (states[i] && states[i]->lastDay == today) asked(cards[i]);
  for (const auto& d : due) {
    // A due card was not graded today (every interval is a day or more), so
    // a verse already in the set had its other way graded or picked today.
    if (!asked(cards[d.index])) {
      // A card held back is still due tomorrow: with today 100 and the next due day 103, it
      // becomes 101.
      if (!plan.nextDue || today + 1 < *plan.nextDue) plan.nextDue = today + 1;
      continue;
    }
    plan.due.push_back(d.index);
  }
  // New cards already graded today use up the limit: 10 less 4 leaves room for 6, and an overrun
  // leaves 0.
  int room = std::max(0, newLimit - schedule.NewOn(today));
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (static_cast<int>(plan.fresh.size()) >= room) break;
    if (states[i]) continue;
    // Tested after the room and state checks, since it also marks the verse. Of two new ways of
    // one verse, the first in `cards` is taken and the second waits.
    if (!asked(cards[i])) continue;
    plan.fresh.push_back(i);
  }
  return plan;
}

}  // namespace

DayPlanIndex PlanDayIndex(const std::vector<StudyCard>& cards, const Schedule& schedule, long today,
                          int newLimit) {
  return PlanIndexOf(cards, schedule, today, newLimit);
}

DayPlanIndex PlanDayIndex(const std::vector<pak::CardKey>& cards, const Schedule& schedule,
                          long today, int newLimit) {
  return PlanIndexOf(cards, schedule, today, newLimit);
}

DayPlan PlanDay(const std::vector<StudyCard>& cards, const Schedule& schedule, long today,
                int newLimit) {
  DayPlanIndex index = PlanDayIndex(cards, schedule, today, newLimit);
  DayPlan plan;
  for (std::size_t i : index.due) plan.due.push_back(cards[i]);
  for (std::size_t i : index.fresh) plan.fresh.push_back(cards[i]);
  plan.newAvailable = index.newAvailable;
  plan.nextDue = index.nextDue;
  return plan;
}

}  // namespace kestrane::study
