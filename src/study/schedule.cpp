#include "study/schedule.hpp"

#include <algorithm>
#include <set>

#include "console/cp437.hpp"
#include "pak/record.hpp"

namespace kestrane::study {

namespace {
int Index(Way w) {
  return w == Way::ReferenceToVerse ? 0 : 1;
}
}  // namespace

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

fsrs::Outcome Schedule::Next(const Verse* v, int way, long day, fsrs::Grade g) const {
  const bool graded = v && v->graded[way];
  const CardState* now = graded ? &v->way[way] : nullptr;
  fsrs::Memory m = now ? now->memory : fsrs::Memory{};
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
  auto it = verses_.find(Key(pak, reference));
  if (it == verses_.end()) it = verses_.emplace(key_, Verse{}).first;
  Verse& v = it->second;
  const int w = Index(way);
  fsrs::Outcome o = Next(&v, w, day, g);
  CardState& c = v.way[w];
  if (!v.graded[w]) {
    v.graded[w] = true;
    ++cardCount_;
    c.firstDay = day;
    ++firstGrades_[day];
  }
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
  LogLines lines(path);
  std::string_view line;
  while (lines.Next(line)) {
    ++c.lines;
    auto f = ParseReviewFields(line);
    if (!f) {
      ++c.damaged;
      continue;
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
  }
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
