#include "study/schedule.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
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

void Schedule::Merge(Schedule&& other) {
  for (auto& [key, verse] : other.verses_) verses_.emplace(key, verse);
  cardCount_ += other.cardCount_;
  for (const auto& [day, n] : other.firstGrades_) firstGrades_[day] += n;
  other.verses_.clear();
}

namespace {

// Which of `shares` threads replays a line: by the bytes of its PAK and reference
// fields (from the 25th byte to the comma before the direction), the same for every line of one
// verse, both ways.
std::size_t ShareOf(std::string_view line, std::size_t shares) {
  if (line.size() < 24) return 0;
  std::size_t end = line.size(), commas = 0;
  while (end > 24 && commas < 3)
    if (line[--end] == ',') ++commas;
  auto h = static_cast<unsigned __int128>(HashKey(line.substr(24, end - 24)));
  return static_cast<std::size_t>((h * shares) >> 64);
}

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

// A block of whole lines, read once and shared by the threads, with where
// each thread's lines lie in it.
struct Block {
  std::string data;
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> lines;  // per share
};

// The blocks waiting for one thread; at most a few, so memory stays bounded.
class BlockQueue {
 public:
  void Push(std::shared_ptr<const Block> b) {
    std::unique_lock lock(m_);
    roomy_.wait(lock, [&] { return q_.size() < 4; });
    q_.push_back(std::move(b));
    ready_.notify_one();
  }
  std::shared_ptr<const Block> Pop() {
    std::unique_lock lock(m_);
    ready_.wait(lock, [&] { return !q_.empty(); });
    auto b = std::move(q_.front());
    q_.pop_front();
    roomy_.notify_one();
    return b;
  }

 private:
  std::mutex m_;
  std::condition_variable ready_, roomy_;
  std::deque<std::shared_ptr<const Block>> q_;
};

}  // namespace

Schedule ReplayLog(const std::string& path, const fsrs::Parameters& p, ReplayCounts* counts) {
  struct stat st {};
  const bool large = ::stat(path.c_str(), &st) == 0 && st.st_size > (8 << 20);
  // One thread reads, the others replay: up to 16, a core each.
  const std::size_t cores = std::thread::hardware_concurrency();
  const std::size_t shares = large && cores > 2 ? std::min<std::size_t>(16, cores - 1) : 1;
  ReplayCounts c;
  std::string reference;
  if (shares == 1) {
    Schedule s(p);
    LogLines lines(path);
    std::string_view line;
    while (lines.Next(line)) {
      ++c.lines;
      ApplyLine(s, line, reference, c.damaged);
    }
    if (counts) *counts = c;
    return s;
  }

  // This thread reads and splits the log; each of the others replays the
  // lines of its share of the verses, in their order. Each thread's schedule
  // is its own until it ends (beside another's, they would share cache lines).
  std::vector<Schedule> parts(shares, Schedule(p));
  std::vector<std::size_t> damaged(shares, 0);
  std::vector<BlockQueue> queues(shares);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < shares; ++k)
    threads.emplace_back([&, k] {
      Schedule s(p);
      std::size_t bad = 0;
      std::string ref;
      while (auto b = queues[k].Pop())
        for (auto [at, len] : b->lines[k]) ApplyLine(s, {b->data.data() + at, len}, ref, bad);
      parts[k] = std::move(s);
      damaged[k] = bad;
    });
  std::exception_ptr failed;
  try {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) console::RaiseError(console::FailureForErrno(errno), "open " + path);
    std::string carry;
    constexpr std::size_t BlockSize = 1 << 20;
    for (;;) {
      auto b = std::make_shared<Block>();
      b->data = std::move(carry);
      carry.clear();
      std::size_t have = b->data.size();
      b->data.resize(have + BlockSize);
      ssize_t n;
      do n = ::read(fd, b->data.data() + have, BlockSize);
      while (n < 0 && errno == EINTR);
      if (n < 0) {
        int err = errno;
        ::close(fd);
        console::RaiseError(console::FailureForErrno(err), "read " + path);
      }
      b->data.resize(have + static_cast<std::size_t>(n));
      if (n == 0) break;  // what is left without a line end is a cut line
      std::string_view data(b->data);
      std::size_t lastEnd = data.rfind('\n');
      if (lastEnd == std::string_view::npos) {
        carry = std::move(b->data);
        continue;
      }
      carry.assign(data.substr(lastEnd + 1));
      b->lines.resize(shares);
      std::size_t at = 0;
      while (at <= lastEnd) {
        auto nl = static_cast<const char*>(std::memchr(data.data() + at, '\n', lastEnd + 1 - at));
        std::size_t len = static_cast<std::size_t>(nl - (data.data() + at));
        std::string_view line = data.substr(at, len);
        ++c.lines;
        b->lines[ShareOf(line, shares)].emplace_back(static_cast<std::uint32_t>(at),
                                                     static_cast<std::uint32_t>(len));
        at += len + 1;
      }
      b->data.resize(lastEnd + 1);
      std::shared_ptr<const Block> shared = std::move(b);
      for (auto& q : queues) q.Push(shared);
    }
    ::close(fd);
  } catch (...) {
    failed = std::current_exception();
  }
  for (auto& q : queues) q.Push(nullptr);
  for (auto& t : threads) t.join();
  if (failed) std::rethrow_exception(failed);
  for (std::size_t k = 0; k < shares; ++k) {
    c.damaged += damaged[k];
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
