#include "study/snapshot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
// xxHash compiled in (its header carries the whole of it): the program maps
// no library of its own for it.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <thread>

#include "storage/errno_failure.hpp"
#include "study/history.hpp"

namespace kestrane::study {

namespace {

constexpr char Magic[8] = {'K', 'S', 'N', 'A', 'P', '\r', '\n', '\x1a'};
constexpr std::uint32_t Version = 3;
constexpr std::uint64_t MostBytes = std::uint64_t{1} << 30;  // a bigger one is not ours

// The fixed part at the start of the file; the body follows.
struct Header {
  char magic[8];
  std::uint32_t version;
  std::uint32_t layout;  // sizeof(Schedule::Verse), with the byte order below
  std::uint64_t byteOrder;
  std::uint64_t parameters;  // hash of the scheduler's parameters
  std::uint64_t prefixLength, prefixHash;
  // The log as it stood when the prefix was hashed, and when that was: see
  // Unchanged.
  std::uint64_t device, inode, size;
  std::int64_t modified, changed, hashed;  // nanoseconds since 1970
  std::uint64_t endHash;                   // of the prefix's last 64 KiB
  std::uint64_t lines, damaged;
  // The parameters lines of the prefix, when known: how many were ignored,
  // and the newest sound one (its text follows the header, before the body).
  std::uint64_t parametersKnown, parametersIgnored, parametersLength, parametersHash;
  std::uint64_t bodyLength, bodyHash;
};

std::uint64_t ParametersHash(const fsrs::Parameters& p) {
  XXH3_state_t* st = XXH3_createState();
  XXH3_64bits_reset(st);
  XXH3_64bits_update(st, p.w.data(), sizeof(double) * p.w.size());
  XXH3_64bits_update(st, &p.retention, sizeof p.retention);
  XXH3_64bits_update(st, &p.maximumInterval, sizeof p.maximumInterval);
  std::uint64_t h = XXH3_64bits_digest(st);
  XXH3_freeState(st);
  return h;
}

bool ReadAt(int fd, char* to, std::size_t n, std::uint64_t at) {
  while (n > 0) {
    ssize_t got = ::pread(fd, to, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    n -= static_cast<std::size_t>(got);
    at += static_cast<std::uint64_t>(got);
  }
  return true;
}

// The hash of the log's first `length` bytes: each 1 MiB piece hashed on
// its own (by a few threads at once), then the pieces' hashes. Nothing when
// the file is shorter.
std::optional<std::uint64_t> PrefixHash(int fd, std::uint64_t length) {
  constexpr std::uint64_t Piece = 1 << 20;
  const std::uint64_t pieces = (length + Piece - 1) / Piece;
  std::vector<std::uint64_t> hashes(pieces);
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> shortRead{false};
  auto work = [&] {
    std::string buf(Piece, '\0');
    for (std::uint64_t i; (i = next++) < pieces && !shortRead;) {
      const std::uint64_t at = i * Piece;
      const auto n = static_cast<std::size_t>(std::min(Piece, length - at));
      if (!ReadAt(fd, buf.data(), n, at)) {
        shortRead = true;
        return;
      }
      hashes[i] = XXH3_64bits(buf.data(), n);
    }
  };
  const std::size_t threads =
      std::min<std::size_t>({8, pieces, std::max(1u, std::thread::hardware_concurrency())});
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the others do its part
    }
  }
  work();
  for (auto& t : helpers) t.join();
  if (shortRead) return std::nullopt;
  return XXH3_64bits_withSeed(hashes.data(), hashes.size() * sizeof(std::uint64_t), length);
}

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::int64_t Now() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return Nanoseconds(t);
}

// The hash of the 64 KiB of the log before `end` (fewer at its start).
std::optional<std::uint64_t> EndHash(int fd, std::uint64_t end) {
  const std::uint64_t from = end > (64u << 10) ? end - (64u << 10) : 0;
  std::string buf(static_cast<std::size_t>(end - from), '\0');
  if (!ReadAt(fd, buf.data(), buf.size(), from)) return std::nullopt;
  return XXH3_64bits(buf.data(), buf.size());
}

// The log is the very file the snapshot's prefix was hashed in, not
// written since: the same file (device and inode), of the same size, with
// the same modification and change times, the change time at least two
// seconds older than the hash (a write later than that would have moved
// it; on a file system whose times are coarse, or that keeps no change
// time, the times may not move, so the end of the prefix, where an undone
// grade and the one given again differ, is hashed anew as well). Then the
// whole prefix need not be hashed again.
bool Unchanged(const Header& h, int fd, const struct stat& st) {
  return h.device == static_cast<std::uint64_t>(st.st_dev) &&
         h.inode == static_cast<std::uint64_t>(st.st_ino) &&
         h.size == static_cast<std::uint64_t>(st.st_size) &&
         h.modified == Nanoseconds(st.st_mtim) && h.changed == Nanoseconds(st.st_ctim) &&
         h.changed + 2000000000 <= h.hashed && EndHash(fd, h.prefixLength) == h.endHash;
}

// Where the last whole line of the first `size` bytes ends (0: none).
std::uint64_t LastLineEnd(int fd, std::uint64_t size) {
  std::string buf(std::size_t{64} << 10, '\0');
  for (std::uint64_t end = size; end > 0;) {
    const std::uint64_t at = end > buf.size() ? end - buf.size() : 0;
    const auto n = static_cast<std::size_t>(end - at);
    if (!ReadAt(fd, buf.data(), n, at)) return 0;
    std::string_view got(buf.data(), n);
    std::size_t nl = got.rfind('\n');
    if (nl != std::string_view::npos) return at + nl + 1;
    end = at;
  }
  return 0;
}

template <class T>
void Put(std::string& out, const T& v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  template <class T>
  bool Get(T& v) {
    if (bytes_.size() < sizeof v) return false;
    std::memcpy(&v, bytes_.data(), sizeof v);
    bytes_.remove_prefix(sizeof v);
    return true;
  }
  bool Take(std::size_t n, std::string_view& v) {
    if (bytes_.size() < n) return false;
    v = bytes_.substr(0, n);
    bytes_.remove_prefix(n);
    return true;
  }
  std::string_view Rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

}  // namespace

// Writes and reads the schedule's own fields.
class SnapshotCodec {
 public:
  // The body: the cards counted, the new cards a day, an index of the PAKs
  // (name, offset of its verses after the index, count) and every verse,
  // PAK by PAK: its key's length, its key, its state.
  static std::string Body(const Schedule& s) {
    std::string out;
    Put(out, static_cast<std::uint64_t>(s.cardCount_));
    Put(out, static_cast<std::uint64_t>(s.firstGrades_.size()));
    for (const auto& [day, n] : s.firstGrades_) {
      Put(out, static_cast<std::int64_t>(day));
      Put(out, static_cast<std::int64_t>(n));
    }
    std::vector<const std::pair<const std::string, Schedule::Verse>*> verses;
    verses.reserve(s.verses_.size());
    for (const auto& v : s.verses_) verses.push_back(&v);
    std::sort(verses.begin(), verses.end(), [](auto* a, auto* b) { return a->first < b->first; });
    std::string area;
    std::vector<std::tuple<std::string_view, std::uint64_t, std::uint64_t>> index;
    for (const auto* v : verses) {
      std::string_view pak = std::string_view(v->first).substr(0, v->first.find('\x1f'));
      if (index.empty() || std::get<0>(index.back()) != pak)
        index.emplace_back(pak, area.size(), 0);
      ++std::get<2>(index.back());
      Put(area, static_cast<std::uint32_t>(v->first.size()));
      area += v->first;
      Put(area, v->second);
    }
    Put(out, static_cast<std::uint64_t>(index.size()));
    for (const auto& [pak, offset, count] : index) {
      Put(out, static_cast<std::uint32_t>(pak.size()));
      out += pak;
      Put(out, offset);
      Put(out, count);
    }
    out += area;
    return out;
  }

  // Reads a body made by Body into `s` (empty), only the verses of `paks`
  // when given. False for a body out of shape.
  static bool Read(std::string_view body, Schedule& s, const std::vector<std::string>* paks) {
    Reader r(body);
    std::uint64_t cards = 0, days = 0, count = 0;
    if (!r.Get(cards) || !r.Get(days)) return false;
    for (std::uint64_t i = 0; i < days; ++i) {
      std::int64_t day = 0, n = 0;
      if (!r.Get(day) || !r.Get(n)) return false;
      s.firstGrades_[static_cast<long>(day)] = static_cast<int>(n);
    }
    if (!r.Get(count)) return false;
    struct Entry {
      std::string_view pak;
      std::uint64_t offset, count;
    };
    std::vector<Entry> index;
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint32_t len = 0;
      Entry e{};
      if (!r.Get(len) || !r.Take(len, e.pak) || !r.Get(e.offset) || !r.Get(e.count)) return false;
      index.push_back(e);
    }
    const std::string_view area = r.Rest();
    std::size_t held = 0;
    std::uint64_t wanted = 0;
    for (const Entry& e : index)
      if (!paks || std::find(paks->begin(), paks->end(), e.pak) != paks->end()) wanted += e.count;
    s.verses_.reserve(static_cast<std::size_t>(wanted));
    for (const Entry& e : index) {
      if (paks && std::find(paks->begin(), paks->end(), e.pak) == paks->end()) continue;
      if (e.offset > area.size()) return false;
      Reader v(area.substr(e.offset));
      for (std::uint64_t i = 0; i < e.count; ++i) {
        std::uint32_t len = 0;
        std::string_view key;
        Schedule::Verse verse;
        if (!v.Get(len) || !v.Take(len, key) || !v.Get(verse)) return false;
        held +=
            static_cast<std::size_t>(verse.graded[0]) + static_cast<std::size_t>(verse.graded[1]);
        s.verses_.emplace(std::string(key), verse);
      }
    }
    s.cardCount_ = paks ? held : static_cast<std::size_t>(cards);
    return true;
  }
};

std::string SnapshotPathFor(const std::string& logPath) {
  std::size_t slash = logPath.rfind('/');
  return (slash == std::string::npos ? std::string() : logPath.substr(0, slash + 1)) + SnapshotName;
}

namespace {

// The snapshot opened and its header read, when it is ours and of this
// layout; fd -1 otherwise.
struct OpenSnapshot {
  explicit OpenSnapshot(const std::string& path) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              static_cast<std::uint64_t>(st.st_size) >= sizeof h &&
              static_cast<std::uint64_t>(st.st_size) <= MostBytes &&
              ReadAt(fd, reinterpret_cast<char*>(&h), sizeof h, 0);
    ok = ok && std::memcmp(h.magic, Magic, sizeof Magic) == 0 && h.version == Version &&
         h.layout == sizeof(Schedule::Verse) && h.byteOrder == 0x0102030405060708ull &&
         h.parametersLength <= MostBytes && h.bodyLength <= MostBytes &&
         h.parametersLength + h.bodyLength == st.st_size - sizeof h;
    if (!ok) {
      ::close(fd);
      fd = -1;
    }
  }
  ~OpenSnapshot() {
    if (fd >= 0) ::close(fd);
  }
  OpenSnapshot(const OpenSnapshot&) = delete;
  OpenSnapshot& operator=(const OpenSnapshot&) = delete;
  int fd = -1;
  Header h{};
};

struct Snapshot {
  Header first;
  std::string second;  // the body
  std::string parametersLine;
};

// The snapshot's header, parameters line and body when it is ours, whole
// and of these parameters; nothing otherwise.
std::optional<Snapshot> ReadSnapshot(const std::string& path, std::uint64_t parameters) {
  OpenSnapshot snap(path);
  if (snap.fd < 0 || snap.h.parameters != parameters) return std::nullopt;
  Snapshot out{snap.h, std::string(snap.h.bodyLength, '\0'),
               std::string(snap.h.parametersLength, '\0')};
  if (!ReadAt(snap.fd, out.parametersLine.data(), out.parametersLine.size(), sizeof(Header)) ||
      !ReadAt(snap.fd, out.second.data(), out.second.size(),
              sizeof(Header) + snap.h.parametersLength) ||
      XXH3_64bits(out.second.data(), out.second.size()) != snap.h.bodyHash)
    return std::nullopt;
  return out;
}

// The hash of what a snapshot says of its prefix's parameters lines.
std::uint64_t ParametersLinesHash(const Header& h, std::string_view line) {
  return XXH3_64bits_withSeed(line.data(), line.size(),
                              h.parametersIgnored * 2 + h.parametersKnown);
}

// The parameters lines of a snapshot's prefix, when it holds them.
std::optional<ParametersInUse> PrefixParameters(const Header& h, const std::string& line) {
  if (!h.parametersKnown || ParametersLinesHash(h, line) != h.parametersHash) return std::nullopt;
  ParametersInUse in;
  in.ignored = static_cast<std::size_t>(h.parametersIgnored);
  if (!line.empty()) {
    in.newest = ParseParametersLine(line);
    if (!in.newest) return std::nullopt;
  }
  return in;
}

// The parameters lines of `before` followed by those of `after`, as one
// reading of both would find them.
ParametersInUse Joined(ParametersInUse before, ParametersInUse after) {
  before.ignored += after.ignored;
  if (after.newest && (!before.newest || after.newest->instant >= before.newest->instant))
    before.newest = std::move(after.newest);
  return before;
}

// Writes `body` with its header under a temporary name and renames it into
// place; the log's identity and times are read now, after its prefix was
// hashed (from `hashed` on).
void WriteFile(const std::string& path, Header h, const std::string& parametersLine,
               const std::string& body, int log, std::int64_t hashed) {
  struct stat st {};
  auto endHash = EndHash(log, h.prefixLength);
  if (::fstat(log, &st) != 0 || !endHash) return;
  std::memcpy(h.magic, Magic, sizeof Magic);
  h.version = Version;
  h.layout = sizeof(Schedule::Verse);
  h.byteOrder = 0x0102030405060708ull;
  h.device = static_cast<std::uint64_t>(st.st_dev);
  h.inode = static_cast<std::uint64_t>(st.st_ino);
  h.size = static_cast<std::uint64_t>(st.st_size);
  h.modified = Nanoseconds(st.st_mtim);
  h.changed = Nanoseconds(st.st_ctim);
  h.hashed = hashed;
  h.endHash = *endHash;
  h.parametersLength = parametersLine.size();
  h.parametersHash = ParametersLinesHash(h, parametersLine);
  h.bodyLength = body.size();
  h.bodyHash = XXH3_64bits(body.data(), body.size());
  const std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  std::string all(reinterpret_cast<const char*>(&h), sizeof h);
  all += parametersLine;
  all += body;
  std::string_view rest = all;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  const bool written = rest.empty() && ::close(fd) == 0;
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

// The newest sound parameters line of `in` as the snapshot keeps it.
std::string ParametersText(const ParametersInUse& in) {
  if (!in.newest) return {};
  std::string line = FormatParametersLine(*in.newest);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

void WriteSnapshot(const std::string& path, const Schedule& s, std::uint64_t parameters, int log,
                   std::uint64_t prefixLength, std::uint64_t prefixHash, std::int64_t hashed,
                   const ReplayCounts& c, const std::optional<ParametersInUse>& lines) {
  Header h{};
  h.parameters = parameters;
  h.prefixLength = prefixLength;
  h.prefixHash = prefixHash;
  h.lines = c.lines;
  h.damaged = c.damaged;
  h.parametersKnown = lines ? 1 : 0;
  h.parametersIgnored = lines ? lines->ignored : 0;
  WriteFile(path, h, lines ? ParametersText(*lines) : std::string(), SnapshotCodec::Body(s), log,
            hashed);
}

}  // namespace

Schedule LoadSchedule(const std::string& logPath, const fsrs::Parameters& p, ReplayCounts* counts,
                      const LoadOptions& options) {
  // A log known to hold lines out of the file's order: no snapshot is kept
  // of it, and only the merged replay gives its schedule.
  if (history::KnownUnordered(logPath)) return history::ReplayMerged(logPath, p, counts);
  OpenLog log(logPath);
  const int fd = log.fd;
  Schedule s(p);
  ReplayCounts c;
  if (fd < 0) {
    if (counts) *counts = c;
    return s;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) console::RaiseErrno(errno, "read", ReviewLogName, logPath);
  const std::uint64_t size = log.size;
  if (size < options.snapshotFrom || !log.regular) {
    ReplayRange(fd, logPath, 0, size, s, c);
  } else {
    const std::string path = SnapshotPathFor(logPath);
    const std::uint64_t parameters = ParametersHash(p);
    const std::uint64_t end = LastLineEnd(fd, size);
    auto snap = ReadSnapshot(path, parameters);
    bool current = false, hashedNow = false;
    const std::int64_t now = Now();
    if (snap && snap->first.prefixLength <= end &&
        (Unchanged(snap->first, fd, st) ||
         (hashedNow = PrefixHash(fd, snap->first.prefixLength) == snap->first.prefixHash))) {
      const bool tail = snap->first.prefixLength < end;
      current = SnapshotCodec::Read(snap->second, s, tail ? nullptr : options.paks);
      if (!current) s = Schedule(p);
      // Valid but hashed whole: stamped anew, so the next command need
      // not hash it (once the log's last change is old enough).
      if (current && hashedNow && !tail && Nanoseconds(st.st_ctim) + 2000000000 <= now)
        WriteFile(path, snap->first, snap->parametersLine, snap->second, fd, now);
    }
    if (current) {
      c.lines = snap->first.lines;
      c.damaged = snap->first.damaged;
      if (snap->first.prefixLength < end) {
        // A snapshot is kept only of lines in the merged order: the lines
        // after it must come after its last grade in that order too.
        c.order = OrderAtEnd(fd, logPath, snap->first.prefixLength);
        ReplayRange(fd, logPath, snap->first.prefixLength, end, s, c);
        const std::int64_t hashed = Now();
        if (c.order.inOrder)
          if (auto h = PrefixHash(fd, end)) {
            auto before = PrefixParameters(snap->first, snap->parametersLine);
            WriteSnapshot(path, s, parameters, fd, end, *h, hashed, c,
                          before ? Joined(std::move(*before),
                                          ReadParameters(logPath, snap->first.prefixLength, end))
                                 : ReadParameters(logPath, 0, end));
          }
      }
    } else {
      // The bytes replayed are those hashed before and after: a log
      // cut back and written again meanwhile keeps no snapshot.
      const std::int64_t hashed = Now();
      auto before = PrefixHash(fd, end);
      ReplayRange(fd, logPath, 0, end, s, c);
      if (c.order.inOrder && before && PrefixHash(fd, end) == before)
        WriteSnapshot(path, s, parameters, fd, end, *before, hashed, c,
                      ReadParameters(logPath, 0, end));
    }
  }
  // Lines out of the merged order, or of other kinds than a grade (an undo,
  // a rename): the merged replay, which sorts.
  if (c.damaged > 0 || !c.order.inOrder) return history::ReplayMerged(logPath, p, counts);
  if (counts) *counts = c;
  return s;
}

ParametersInUse ParametersOfLog(const std::string& logPath) {
  {
    OpenLog log(logPath);
    if (log.fd < 0) return {};
    struct stat st {};
    OpenSnapshot snap(SnapshotPathFor(logPath));
    if (log.regular && snap.fd >= 0 && ::fstat(log.fd, &st) == 0 &&
        snap.h.prefixLength <= log.size && Unchanged(snap.h, log.fd, st)) {
      std::string line(snap.h.parametersLength, '\0');
      if (ReadAt(snap.fd, line.data(), line.size(), sizeof(Header)))
        if (auto before = PrefixParameters(snap.h, line))
          return Joined(std::move(*before), ReadParameters(logPath, snap.h.prefixLength));
    }
  }
  return ReadParameters(logPath);
}

}  // namespace kestrane::study
