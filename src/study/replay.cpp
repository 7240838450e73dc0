#include "study/replay.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "storage/errno_failure.hpp"
#include "storage/files.hpp"
#include "study/history.hpp"
#include "study/missed_words.hpp"
#include "study/parameters_line.hpp"
#include "study/review_log.hpp"
#include "study/schedule.hpp"

namespace kestrane::study {

bool ReplayOrder::Key::operator<(const Key& other) const {
  if (instant != other.instant) return instant < other.instant;
  const std::string_view a(device.data(), deviceLength), b(other.device.data(), other.deviceLength);
  if (a != b) return a < b;  // as the merged replay ranks devices: by id
  return sequence < other.sequence;
}

void ReplayOrder::Unstamped() {
  if (stamped) inOrder = false;  // the merged replay takes it before every stamped grade
  unstamped = true;
}

void ReplayOrder::Stamped(const Key& key) {
  // Strictly after the last: a stamp seen twice is replayed once.
  if (stamped && !(last < key)) inOrder = false;
  if (!stamped) first = key;
  last = key;
  stamped = true;
}

void ReplayOrder::Then(const ReplayOrder& after) {
  if (!after.inOrder || (stamped && after.unstamped) ||
      (stamped && after.stamped && !(last < after.first)))
    inOrder = false;
  unstamped = unstamped || after.unstamped;
  if (after.stamped) {
    if (!stamped) first = after.first;
    last = after.last;
    stamped = true;
  }
}

namespace {

// A grade line's fields, of either form (its stamp, when it has one, taken
// off), and where it stands in the merged order; nothing for other lines.
std::optional<ReviewFields> GradeFields(std::string_view line, ReplayOrder& order) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  auto stamp = history::StampOf(line);
  if (!stamp) {
    auto f = ParseReviewFields(line);
    if (f) order.Unstamped();
    return f;
  }
  auto f = ParseReviewFields(stamp->rest);
  if (!f) return f;
  if (!stamp->stamped || stamp->device.size() > ReplayOrder::Key{}.device.size()) {
    order.inOrder = false;  // another device's older line: ranked by its device
    return f;
  }
  ReplayOrder::Key key;
  key.instant = stamp->instant;
  key.sequence = stamp->sequence;
  key.deviceLength = static_cast<std::uint8_t>(stamp->device.size());
  std::memcpy(key.device.data(), stamp->device.data(), stamp->device.size());
  order.Stamped(key);
  return f;
}

void ApplyLine(Schedule& s, std::string_view line, std::string& reference, std::size_t& damaged,
               ReplayOrder& order) {
  auto f = GradeFields(line, order);
  if (!f) {
    if (!IsParametersLine(line) && !IsWordsLine(line))
      ++damaged;  // other kinds of line are read apart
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
// replays its verse. The verse's key is the bytes of the PAK and reference
// fields as the line has them, PAK","REFERENCE (a PAK holds no quote, so
// they name the verse, both ways alike): kept here when short, so the
// thread replaying reads its grades one after the other and never the
// reader's block; else a view into the block (kept until it is replayed).
struct Graded {
  static constexpr std::size_t Inline = 24;
  long day;
  std::uint64_t hash;
  const char* longKey;  // nullptr when the key is held in `key`
  std::uint32_t keyLength;
  Way way;
  fsrs::Grade grade;
  bool quotes;  // the reference holds doubled quotes
  char key[Inline];
  std::string_view Key() const { return {longKey ? longKey : key, keyLength}; }
};

// Short keys compared in place, eight bytes at a time, not by a call.
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return false;
  }
  for (; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// One share's verses by their key in the log, so a line's verse is found
// without making a string.
class VerseIndex {
 public:
  Schedule::Verse& Find(Schedule& s, const Graded& g) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    const std::string_view key = g.Key();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Home(g.hash);; i = (i + 1) & mask) {
      Slot& e = slots_[i];
      if (!e.verse) {
        e.hash = g.hash;
        e.key.assign(key);
        e.verse = &s.VerseOf(key.substr(0, key.find('"')), Reference(g, key));
        ++used_;
        return *e.verse;
      }
      if (e.hash == g.hash && SameBytes(e.key, key)) return *e.verse;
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
  // A slot from the hash's high bits, mixed once more: keys that differ in
  // a digit or two must not land side by side.
  std::size_t Home(std::uint64_t h) const {
    return static_cast<std::size_t>(((h ^ (h >> 31)) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void Grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    shift_ = 64 - static_cast<int>(std::countr_zero(slots_.size()));
    const std::size_t mask = slots_.size() - 1;
    for (Slot& e : old) {
      if (!e.verse) continue;
      std::size_t i = Home(e.hash);
      while (slots_[i].verse) i = (i + 1) & mask;
      slots_[i] = std::move(e);
    }
  }
  std::vector<Slot> slots_;
  int shift_ = 64;
  std::size_t used_ = 0;
  std::string scratch_;
};

// Reads the whole lines of the file that start in [from, to) into `buf`,
// each with its line end; a line that starts before `to` is read to its
// end, however long. A last line without a line end (a kill cut it short)
// is left out.
// The longest line a block's end looks for, as LogLines skips longer ones.
constexpr std::size_t kLongestLine = 1 << 16;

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
    if (got - limit >= kLongestLine) {
      // A line too long to be one of the log: the block ends before it.
      data = std::string_view(buf.data(), limit);
      std::size_t last = data.rfind('\n');
      if (last == std::string_view::npos || last + 1 <= begin) return {};
      return data.substr(begin, last + 1 - begin);
    }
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

OpenLog::OpenLog(const std::string& path) {
  fd = console::OpenLogToRead(path, ReviewLogName);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    fd = -1;
    console::RaiseErrno(err, "read", ReviewLogName, path);
  }
  size = static_cast<std::uint64_t>(st.st_size);
  regular = S_ISREG(st.st_mode);
}

OpenLog::~OpenLog() {
  if (fd >= 0) ::close(fd);
}

// A log that several devices wrote, or with lines of other kinds than a
// grade, is replayed in its merged order (study/history.hpp); one that only
// this program's older versions wrote, in file order, as fast as it goes.
Schedule ReplayLog(const std::string& path, const fsrs::Parameters& p, ReplayCounts* counts,
                   const ReplaySplit* split) {
  if (history::KnownUnordered(path)) return history::ReplayMerged(path, p, counts);
  {
    OpenLog log(path);
    Schedule s(p);
    ReplayCounts c;
    if (log.fd >= 0) ReplayRange(log.fd, path, 0, log.size, s, c, split);
    if (c.damaged == 0 && c.order.inOrder) {
      if (counts) *counts = c;
      return s;
    }
  }
  return history::ReplayMerged(path, p, counts);
}

ReplayOrder OrderAtEnd(int fd, const std::string& path, std::uint64_t end) {
  ReplayOrder found;
  std::string buf;
  // Back a block at a time, up to a few: the lines after the last grade
  // (the words it missed, a parameters line) are few.
  for (std::uint64_t back = 4096; back <= (std::uint64_t{1} << 20); back *= 4) {
    const std::uint64_t from = end > back ? end - back : 0;
    std::string_view lines = ReadLines(fd, path, from, end, buf);
    while (lines.size() >= 2) {
      std::size_t nl = lines.rfind('\n', lines.size() - 2);
      std::string_view line = nl == std::string_view::npos ? lines : lines.substr(nl + 1);
      lines = nl == std::string_view::npos ? std::string_view() : lines.substr(0, nl + 1);
      line.remove_suffix(1);  // its LF
      ReplayOrder one;
      if (!GradeFields(line, one)) continue;
      return one;
    }
    if (from == 0) return found;  // no grade at all: nothing to come after
  }
  found.inOrder = false;
  return found;
}

// ---- The order of replay ----
// Lines are replayed in the file's order: one after the other below, or,
// for a long log read by several threads, each verse's lines in the file's
// order (a verse's schedule depends on its own lines alone, but for the
// count of new cards a day, which is a sum). Each grade's place in the
// merged order of several devices' lines is noted in `c.order` as it goes
// (by block, joined in the file's order), so the caller can tell whether
// the file's order was that order; when not, the log is replayed by the
// merged replay, which sorts (ReplayLog, LoadSchedule).
void ReplayRange(int fd, const std::string& path, std::uint64_t from, std::uint64_t to,
                 Schedule& into, ReplayCounts& c, const ReplaySplit* split) {
  const std::uint64_t size = to;
  const fsrs::Parameters& p = into.Parameters();
  // A thread a core, up to 16; a short range, or the end of a log
  // already replayed, is read by one.
  std::size_t threads = std::min<std::size_t>(16, UsableCores());
  std::uint64_t blockMost = 64 << 10;
  if (split) {
    threads = split->threads;
    blockMost = std::max<std::uint64_t>(1, split->blockBytes);
  } else if (to - from <= (8u << 20)) {
    threads = 1;
  }
  if (threads <= 1 || from > 0 || into.CardCount() > 0) {
    std::string buf, reference;
    for (std::uint64_t at = from; at < to;) {
      const std::uint64_t next = std::min(to, at + (std::uint64_t{1} << 20));
      std::string_view lines = ReadLines(fd, path, at, next, buf);
      at = next;
      while (!lines.empty()) {
        std::size_t len = lines.find('\n');
        std::string_view line = lines.substr(0, len);
        lines.remove_prefix(len + 1);
        ++c.lines;
        ApplyLine(into, line, reference, c.damaged, c.order);
      }
    }
    return;
  }

  // The log is read in blocks, in order, by whichever thread is free, each
  // grade sorted by its verse's share; a share is replayed by whichever
  // thread is free, block by block in the log's order, so every verse's
  // grades are replayed in their order. No thread waits for the others
  // while there is a block to read or a share with a block to replay.
  // Memory holds a few blocks a thread, whatever the log's length.
  const std::size_t shares = threads * 8;
  const std::size_t window = threads * 2;  // blocks held at once
  const std::uint64_t blocks = (size + blockMost - 1) / blockMost;
  struct Slot {
    std::string bytes;
    std::vector<std::vector<Graded>> sorted;  // per share
    std::atomic<std::uint64_t> readable{0};   // the block held, plus one, once read
    std::atomic<std::uint64_t> freeFor{0};    // the block that may be read into it next
    std::atomic<std::size_t> pending{0};      // shares still to replay it
  };
  std::vector<Slot> slots(window);
  for (std::size_t i = 0; i < window; ++i) {
    slots[i].sorted.resize(shares);
    slots[i].freeFor = i;
  }
  struct alignas(64) Share {
    std::atomic<bool> busy{false};       // a thread is replaying it
    std::atomic<std::uint64_t> next{0};  // the next block to replay
    VerseIndex verses;
  };
  std::vector<Share> share(shares);
  std::vector<Schedule> parts(shares, Schedule(p));
  std::atomic<std::uint64_t> nextBlock{0};
  std::atomic<std::size_t> sharesDone{0};
  std::vector<ReplayCounts> found(threads);
  std::vector<std::exception_ptr> failures(threads);
  std::atomic<bool> failed{false};

  std::vector<ReplayOrder> order(blocks);  // each block's, joined at the end
  auto readBlock = [&](std::uint64_t block, ReplayCounts& mine) {
    Slot& b = slots[block % window];
    for (auto& s : b.sorted) s.clear();
    const std::uint64_t from = block * blockMost;
    const std::uint64_t to = std::min(size, from + blockMost);
    std::string_view lines = ReadLines(fd, path, from, to, b.bytes);
    while (!lines.empty()) {
      std::size_t len = lines.find('\n');
      std::string_view line = lines.substr(0, len);
      lines.remove_prefix(len + 1);
      ++mine.lines;
      auto f = GradeFields(line, order[block]);
      if (!f) {
        if (!IsParametersLine(line) && !IsWordsLine(line)) ++mine.damaged;  // read apart
        continue;
      }
      const char* key = f->pak.data();
      auto keyLength = static_cast<std::size_t>(f->reference.data() + f->reference.size() - key);
      std::uint64_t h = HashKey({key, keyLength});
      auto j = static_cast<std::size_t>((static_cast<unsigned __int128>(h) * shares) >> 64);
      Graded& g = b.sorted[j].emplace_back();
      g.day = f->day;
      g.hash = h;
      g.keyLength = static_cast<std::uint32_t>(keyLength);
      g.way = f->way;
      g.grade = f->grade;
      g.quotes = f->referenceHasQuotes;
      if (keyLength <= Graded::Inline) {
        g.longKey = nullptr;
        std::memcpy(g.key, key, keyLength);
      } else {
        g.longKey = key;
      }
    }
    b.pending.store(shares, std::memory_order_relaxed);
    b.readable.store(block + 1, std::memory_order_release);
  };
  // Replays share `j` over the blocks read, in order, while it holds the share.
  auto replay = [&](std::size_t j) {
    Share& sh = share[j];
    Schedule& s = parts[j];
    std::uint64_t n = sh.next.load(std::memory_order_relaxed);
    for (; n < blocks; ++n) {
      Slot& b = slots[n % window];
      if (b.readable.load(std::memory_order_acquire) != n + 1) break;
      for (const Graded& g : b.sorted[j]) s.Apply(sh.verses.Find(s, g), g.way, g.day, g.grade);
      if (b.pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
        b.freeFor.store(n + window, std::memory_order_release);
    }
    if (n == blocks) ++sharesDone;
    sh.next.store(n, std::memory_order_relaxed);
  };
  auto work = [&](std::size_t k) {
    ReplayCounts mine;
    const std::size_t first = k * shares / threads;
    try {
      while (!failed.load(std::memory_order_relaxed) && sharesDone.load() < shares) {
        bool did = false;
        // A share whose next block is read, not taken by another thread.
        for (std::size_t i = 0; i < shares; ++i) {
          const std::size_t j = (first + i) % shares;
          Share& sh = share[j];
          const std::uint64_t n = sh.next.load(std::memory_order_relaxed);
          if (n >= blocks || slots[n % window].readable.load(std::memory_order_relaxed) != n + 1)
            continue;
          if (sh.busy.exchange(true, std::memory_order_acquire)) continue;
          if (sh.next.load(std::memory_order_relaxed) == n) replay(j);
          sh.busy.store(false, std::memory_order_release);
          did = true;
        }
        if (did) continue;
        // Else the next block, when its slot is free.
        std::uint64_t n = nextBlock.load();
        if (n < blocks && slots[n % window].freeFor.load(std::memory_order_acquire) == n &&
            nextBlock.compare_exchange_strong(n, n + 1)) {
          readBlock(n, mine);
          continue;
        }
        std::this_thread::yield();
      }
    } catch (...) {
      failures[k] = std::current_exception();
      failed = true;
    }
    found[k] = mine;
  };
  // Each thread starts two more before it works (thread k starts 2k + 1 and
  // 2k + 2): the last one starts after a few thread starts, not after all.
  // No thread has work of its own, so one that cannot be started is not
  // missed: the others do its part.
  std::function<void(std::size_t)> start = [&](std::size_t k) {
    std::vector<std::thread> children;
    for (std::size_t c = 2 * k + 1; c <= 2 * k + 2 && c < threads; ++c) {
      try {
        children.emplace_back(start, c);
      } catch (const std::system_error&) {
        continue;  // its part is done by the others
      }
    }
    work(k);
    for (auto& t : children) t.join();
  };
  start(0);
  for (auto& e : failures)
    if (e) std::rethrow_exception(e);
  for (const auto& f : found) {
    c.lines += f.lines;
    c.damaged += f.damaged;
  }
  for (const ReplayOrder& o : order) c.order.Then(o);
  for (std::size_t j = 0; j < shares; ++j) into.Merge(std::move(parts[j]));
}

}  // namespace kestrane::study
