#include "study/schedule.hpp"

#include <algorithm>
#include <set>

#include "console/cp437.hpp"
#include "pak/record.hpp"

namespace kestrane::study {

const std::string& Schedule::Key(std::string_view pak, std::string_view reference, Way way) const {
  key_.clear();
  key_.append(pak);
  key_ += '\x1f';
  key_.append(reference);
  key_ += way == Way::ReferenceToVerse ? 'R' : 'V';
  return key_;
}

const CardState* Schedule::Find(std::string_view pak, std::string_view reference, Way way) const {
  auto it = cards_.find(Key(pak, reference, way));
  return it == cards_.end() ? nullptr : &it->second;
}

fsrs::Outcome Schedule::Next(std::string_view pak, std::string_view reference, Way way, long day,
                             fsrs::Grade g, const CardState* now) const {
  fsrs::Memory m = now ? now->memory : fsrs::Memory{};
  int elapsed = now ? static_cast<int>(std::max(0L, day - now->lastDay)) : 0;
  fsrs::Outcome o = fsrs::Review(params_, m, elapsed, g);
  const CardState* sibling = Find(pak, reference, Sibling(way));
  if (sibling && sibling->dueDay == day + o.interval) ++o.interval;
  return o;
}

std::array<fsrs::Outcome, 4> Schedule::Preview(std::string_view pak, std::string_view reference,
                                               Way way, long day) const {
  const CardState* now = Find(pak, reference, way);
  std::array<fsrs::Outcome, 4> out;
  for (int g = 1; g <= 4; ++g)
    out[static_cast<std::size_t>(g - 1)] =
        Next(pak, reference, way, day, static_cast<fsrs::Grade>(g), now);
  return out;
}

void Schedule::Apply(std::string_view pak, std::string_view reference, Way way, long day,
                     fsrs::Grade g) {
  auto it = cards_.find(Key(pak, reference, way));
  const CardState* now = it == cards_.end() ? nullptr : &it->second;
  fsrs::Outcome o = Next(pak, reference, way, day, g, now);
  if (it == cards_.end()) {
    it = cards_.emplace(Key(pak, reference, way), CardState{}).first;
    it->second.firstDay = day;
    ++firstGrades_[day];
  }
  CardState& c = it->second;
  c.memory = o.memory;
  c.lastDay = std::max(c.lastDay, day);
  c.dueDay = day + o.interval;
  ++c.reviews;
  if (g == fsrs::Grade::Again) ++c.lapses;
}

int Schedule::NewOn(long day) const {
  auto it = firstGrades_.find(day);
  return it == firstGrades_.end() ? 0 : it->second;
}

Schedule ReplayLog(const std::string& path, const fsrs::Parameters& p, ReplayCounts* counts) {
  Schedule s(p);
  ReplayCounts c;
  std::string reference;
  ForEachLogLine(path, [&](std::string_view line) {
    ++c.lines;
    auto f = ParseReviewFields(line);
    if (!f) {
      ++c.damaged;
      return;
    }
    std::string_view ref = f->reference;
    if (f->referenceHasQuotes) {
      reference.clear();
      for (std::size_t i = 0; i < ref.size(); ++i) {
        reference += ref[i];
        if (ref[i] == '"') ++i;
      }
      ref = reference;
    }
    s.Apply(f->pak, ref, f->way, f->day, f->grade);
  });
  if (counts) *counts = c;
  return s;
}

std::string PakKey(std::string_view fileName) {
  std::size_t slash = fileName.rfind('/');
  std::string name(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
  for (char& ch : name)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return name;
}

std::vector<StudyCard> CardsOfPak(const std::string& pakName, std::string_view bytes) {
  std::vector<StudyCard> out;
  std::set<std::string> seen;
  std::uint64_t count = pak::RecordCountForLength(bytes.size());
  const std::string key = PakKey(pakName);
  const pak::ScriptureCard blank;
  std::vector<StudyCard> second;
  for (std::uint64_t i = 0; i < count; ++i) {
    auto record = bytes.substr(std::min<std::size_t>(bytes.size(), i * pak::RecordLength));
    pak::ScriptureCard card = pak::DecodeRecord(record);
    if (card == blank) continue;
    std::string ref = card.reference;
    while (!ref.empty() && ref.back() == ' ') ref.pop_back();
    ref = console::Cp437ToUtf8(ref);
    if (!seen.insert(ref).second) continue;
    out.push_back({key, ref, card, Way::ReferenceToVerse});
    second.push_back({key, ref, card, Way::VerseToReference});
  }
  // Each verse's first way before any second way: new cards come verse by verse.
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

DayPlan PlanDay(const std::vector<StudyCard>& cards, const Schedule& schedule, long today,
                int newLimit) {
  DayPlan plan;
  struct Due {
    long overdue;
    std::size_t index;
  };
  std::vector<Due> due;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const auto& c = cards[i];
    const CardState* s = schedule.Find(c.pak, c.reference, c.way);
    if (!s) {
      ++plan.newAvailable;
      continue;
    }
    if (s->dueDay <= today)
      due.push_back({today - s->dueDay, i});
    else if (!plan.nextDue || s->dueDay < *plan.nextDue)
      plan.nextDue = s->dueDay;
  }
  std::stable_sort(due.begin(), due.end(),
                   [](const Due& a, const Due& b) { return a.overdue > b.overdue; });
  // Verses with a way asked today: "pak\x1freference".
  std::set<std::string> askedToday;
  auto verse = [](const StudyCard& c) { return c.pak + '\x1f' + c.reference; };
  for (const auto& c : cards) {
    const CardState* s = schedule.Find(c.pak, c.reference, c.way);
    if (s && s->lastDay == today) askedToday.insert(verse(c));
  }
  for (const auto& d : due) {
    const auto& c = cards[d.index];
    // A due card was not graded today (every interval is a day or more), so
    // a verse already in the set had its other way graded or picked today.
    if (!askedToday.insert(verse(c)).second) {
      if (!plan.nextDue || today + 1 < *plan.nextDue) plan.nextDue = today + 1;
      continue;
    }
    plan.due.push_back(c);
  }
  int room = std::max(0, newLimit - schedule.NewOn(today));
  for (const auto& c : cards) {
    if (static_cast<int>(plan.fresh.size()) >= room) break;
    if (schedule.Find(c.pak, c.reference, c.way)) continue;
    if (!askedToday.insert(verse(c)).second) continue;
    plan.fresh.push_back(c);
  }
  return plan;
}

}  // namespace kestrane::study
