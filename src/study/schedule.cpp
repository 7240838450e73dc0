#include "study/schedule.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstring>
#include <exception>
#include <memory>
#include <set>
#include <system_error>
#include <thread>

#include "console/cp437.hpp"
#include "console/errno_failure.hpp"
#include "console/failure.hpp"
#include "console/files.hpp"
#include "pak/record.hpp"

namespace kestrane::study {

std::size_t HashKey(std::string_view key) {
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
  Apply(VerseOf(pak, reference), way, day, g);
}

Schedule::Verse& Schedule::VerseOf(std::string_view pak, std::string_view reference) {
  auto it = verses_.find(Key(pak, reference));
  if (it == verses_.end()) it = verses_.emplace(key_, Verse{}).first;
  return it->second;
}

void Schedule::Apply(Verse& v, Way way, long day, fsrs::Grade g) {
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

void Schedule::Merge(Schedule&& other) {
  for (auto& [key, verse] : other.verses_) verses_.emplace(key, verse);
  cardCount_ += other.cardCount_;
  for (const auto& [day, n] : other.firstGrades_) firstGrades_[day] += n;
  other.verses_.clear();
}

namespace {

void ApplyLine(Schedule& s, std::string_view line, std::string& reference, std::size_t& damaged) {
  auto f = ParseReviewFields(line);
  if (!f) {
    ++damaged;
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
}

// One grade as the thread that read its line found it, for the thread that
// replays its verse. `key` points into the reader's block: the PAK and
// reference fields as the line has them, PAK","REFERENCE (a PAK holds no
// quote, so this is the verse's key, both ways alike).
struct Graded {
  const char* key;
  std::uint64_t hash;
  long day;
  std::uint32_t keyLength;
  bool quotes;  // the reference holds doubled quotes
  Way way;
  fsrs::Grade grade;
};

// One share's verses by the bytes of their key in the log, so a line's
// verse is found without making a string.
class VerseIndex {
 public:
  Schedule::Verse& Find(Schedule& s, const Graded& g) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    const std::string_view key(g.key, g.keyLength);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = g.hash & mask;; i = (i + 1) & mask) {
      Slot& e = slots_[i];
      if (!e.verse) {
        e.hash = g.hash;
        e.key.assign(key);
        e.verse = &s.VerseOf(key.substr(0, key.find('"')), Reference(g, key));
        ++used_;
        return *e.verse;
      }
      if (e.hash == g.hash && e.key == key) return *e.verse;
    }
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::string key;
    Schedule::Verse* verse = nullptr;
  };
  std::string_view Reference(const Graded& g, std::string_view key) {
    std::string_view ref = key.substr(key.find('"') + 3);
    if (!g.quotes) return ref;
    scratch_.clear();
    for (std::size_t i = 0; i < ref.size(); ++i) {
      scratch_ += ref[i];
      if (ref[i] == '"') ++i;
    }
    return scratch_;
  }
  void Grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (Slot& e : old) {
      if (!e.verse) continue;
      std::size_t i = e.hash & mask;
      while (slots_[i].verse) i = (i + 1) & mask;
      slots_[i] = std::move(e);
    }
  }
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::string scratch_;
};

// Reads the whole lines of the file that start in [from, to) into `buf`,
// each with its line end; a line that starts before `to` is read to its
// end, however long. A last line without a line end (a kill cut it short)
// is left out.
std::string_view ReadLines(int fd, const std::string& path, std::uint64_t from, std::uint64_t to,
                           std::string& buf) {
  // From the byte before `from`: a line starts at `from` when that byte ends one.
  const std::uint64_t at = from > 0 ? from - 1 : 0;
  std::size_t got = 0;
  auto more = [&](std::size_t want) {
    if (buf.size() < got + want) buf.resize(got + want);
    std::size_t end = got + want;
    while (got < end) {
      ssize_t n = ::pread(fd, buf.data() + got, end - got, static_cast<off_t>(at + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) console::RaiseErrno(errno, "read", ReviewLogName, path);
      if (n == 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  };
  const std::size_t limit = static_cast<std::size_t>(to - at);  // lines start before it
  more(limit);
  std::string_view data(buf.data(), got);
  std::size_t begin = 0;
  if (from > 0) {
    std::size_t nl = data.find('\n');
    if (nl == std::string_view::npos) return {};
    begin = nl + 1;
  }
  if (begin >= limit || begin >= got) return {};
  // The end of the line holding the last byte before `to`.
  std::size_t search = limit - 1;
  for (;;) {
    data = std::string_view(buf.data(), got);
    std::size_t nl = search < got ? data.find('\n', search) : std::string_view::npos;
    if (nl != std::string_view::npos) return data.substr(begin, nl + 1 - begin);
    search = std::max(search, got);
    if (!more(1 << 16) && got <= search) {
      // The end of the file: what follows the last line end is a cut line.
      data = std::string_view(buf.data(), got);
      std::size_t last = data.rfind('\n');
      if (last == std::string_view::npos || last + 1 <= begin) return {};
      return data.substr(begin, last + 1 - begin);
    }
  }
}

std::size_t UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<std::size_t>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

Schedule ReplayLog(const std::string& path, const fsrs::Parameters& p, ReplayCounts* counts,
                   const ReplaySplit* split) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno != ENOENT) console::RaiseErrno(errno, "open", ReviewLogName, path);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    console::RaiseErrno(err, "read", ReviewLogName, path);
  }
  const auto size = static_cast<std::uint64_t>(fd >= 0 ? st.st_size : 0);
  // Every thread reads its own blocks and replays its own share of the
  // verses: a thread a core, up to 16.
  std::size_t threads = std::min<std::size_t>(16, UsableCores());
  std::uint64_t blockMost = 256 << 10;
  if (split) {
    threads = split->threads;
    blockMost = split->blockBytes;
  } else if (size <= (8u << 20)) {
    threads = 1;
  }
  ReplayCounts c;
  if (threads <= 1 || size == 0) {
    if (fd >= 0) ::close(fd);
    Schedule s(p);
    std::string reference;
    LogLines lines(path);
    std::string_view line;
    while (lines.Next(line)) {
      ++c.lines;
      ApplyLine(s, line, reference, c.damaged);
    }
    if (counts) *counts = c;
    return s;
  }

  // The log is read in rounds. In each, every thread reads the lines that
  // start in its block and sorts their grades by the verse's share; then,
  // once all have, each replays the grades of its share, block by block in
  // the log's order, so every verse's grades are replayed in their order.
  // Memory holds one round of blocks, whatever the log's length.
  const std::uint64_t rounds = (size + threads * blockMost - 1) / (threads * blockMost);
  const std::uint64_t block = (size + rounds * threads - 1) / (rounds * threads);
  std::vector<std::vector<std::vector<Graded>>> sorted(threads,
                                                       std::vector<std::vector<Graded>>(threads));
  std::vector<Schedule> parts(threads, Schedule(p));
  std::vector<ReplayCounts> found(threads);
  std::vector<std::exception_ptr> failures(threads);
  std::atomic<bool> failed{false};
  std::barrier sync(static_cast<std::ptrdiff_t>(threads));
  auto work = [&](std::size_t k) {
    Schedule s(p);
    VerseIndex index;
    std::string buf;
    ReplayCounts mine;
    for (std::uint64_t r = 0; r < rounds; ++r) {
      try {
        for (auto& share : sorted[k]) share.clear();
        const std::uint64_t from = std::min(size, (r * threads + k) * block);
        const std::uint64_t to = std::min(size, from + block);
        std::string_view lines = failed ? std::string_view{} : ReadLines(fd, path, from, to, buf);
        while (!lines.empty()) {
          std::size_t len = lines.find('\n');
          std::string_view line = lines.substr(0, len);
          lines.remove_prefix(len + 1);
          ++mine.lines;
          auto f = ParseReviewFields(line);
          if (!f) {
            ++mine.damaged;
            continue;
          }
          const char* key = f->pak.data();
          auto keyLength =
              static_cast<std::size_t>(f->reference.data() + f->reference.size() - key);
          std::uint64_t h = HashKey({key, keyLength});
          auto share =
              static_cast<std::size_t>((static_cast<unsigned __int128>(h) * threads) >> 64);
          sorted[k][share].push_back({key, h, f->day, static_cast<std::uint32_t>(keyLength),
                                      f->referenceHasQuotes, f->way, f->grade});
        }
      } catch (...) {
        failures[k] = std::current_exception();
        failed = true;
      }
      sync.arrive_and_wait();
      if (!failed)
        for (std::size_t from = 0; from < threads; ++from)
          for (const Graded& g : sorted[from][k]) s.Apply(index.Find(s, g), g.way, g.day, g.grade);
      sync.arrive_and_wait();
    }
    parts[k] = std::move(s);
    found[k] = mine;
  };
  {
    std::vector<std::thread> others;
    for (std::size_t k = 1; k < threads; ++k) others.emplace_back(work, k);
    work(0);
    for (auto& t : others) t.join();
  }
  ::close(fd);
  for (auto& e : failures)
    if (e) std::rethrow_exception(e);
  for (std::size_t k = 0; k < threads; ++k) {
    c.lines += found[k].lines;
    c.damaged += found[k].damaged;
    if (k > 0) parts[0].Merge(std::move(parts[k]));
  }
  if (counts) *counts = c;
  return std::move(parts[0]);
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
