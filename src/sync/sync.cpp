// Several devices' logs and PAKs exchanged through a shared folder (kestrane
// sync) and merged for git (the merge drivers); one PAK's records are merged
// in pak_merge.cpp.
#include "sync/sync.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "base/cp437.hpp"
#include "base/failure.hpp"
#include "pak/pak.hpp"
#include "pak/record.hpp"
#include "scores/score_line.hpp"
#include "storage/delimited.hpp"
#include "storage/durable.hpp"
#include "storage/errno_failure.hpp"
#include "storage/files.hpp"
#include "storage/line_log.hpp"
#include "study/history.hpp"
#include "study/review_log.hpp"
#include "study/schedule.hpp"
#include "sync/pak_merge.hpp"

namespace kestrane::sync {

namespace fs = std::filesystem;
namespace history = study::history;

namespace {

// ---- files ----

// The bytes of `path` from `from` on; nothing when missing. False when it
// cannot be read (errno in `err`).
bool ReadFrom(const std::string& path, std::uint64_t from, std::string& out, int& err) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    err = errno;
    return err == ENOENT;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    err = S_ISREG(st.st_mode) ? errno : EISDIR;
    ::close(fd);
    return false;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (from < size) {
    out.resize(static_cast<std::size_t>(size - from));
    long got = console::ReadFully(fd, out.data(), out.size(), static_cast<off_t>(from));
    if (got < 0) {
      err = static_cast<int>(-got);
      ::close(fd);
      return false;
    }
    out.resize(static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

std::uint64_t SizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Appends `bytes` (whole lines) to the open log, a cut last line closed
// first as every appender does; durable, or cut back and raised.
void AppendLocked(int fd, const std::string& path, std::string_view name, std::string_view bytes) {
  if (bytes.empty()) return;
  const std::uint64_t size = SizeOf(fd);
  char last = '\n';
  int err = 0;
  if (size > 0 && console::ReadFully(fd, &last, 1, static_cast<off_t>(size - 1)) == 1 &&
      last != '\n')
    err = console::WriteFully(fd, "\t\r\n", -1);
  if (err == 0) err = console::WriteFully(fd, bytes, -1);
  if (err == 0) err = console::SyncData(fd);
  if (err != 0) {
    [[maybe_unused]] int r = ::ftruncate(fd, static_cast<off_t>(size));
    console::RaiseErrno(err, "write", name, path);
  }
}

// A log of this directory held under its lock while the guard lives.
struct LockedLog {
  LockedLog(const std::string& p, std::string_view n)
      : path(p), name(n), fd(console::OpenForAppend(p, n)), lock(fd, true) {}
  ~LockedLog() {
    lock.Release();
    ::close(fd);
  }
  LockedLog(const LockedLog&) = delete;
  LockedLog& operator=(const LockedLog&) = delete;
  std::string path;
  std::string name;
  int fd;
  console::FileLock lock;
};

// Our own file in the shared folder: appended to, made when missing.
void AppendOwn(const std::string& path, std::string_view bytes) {
  if (bytes.empty()) return;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) console::RaiseErrno(errno, "open", fs::path(path).filename().string(), path);
  int err = console::WriteFully(fd, bytes, -1);
  if (err == 0) err = console::SyncData(fd);
  ::close(fd);
  if (err != 0) console::RaiseErrno(err, "write", fs::path(path).filename().string(), path);
}

// Our own copy in the shared folder replaced whole (written beside it, then
// renamed over it), so a carrier never sends a part.
void ReplaceOwn(const std::string& path, std::string_view bytes) {
  const std::string temp = path + ".kestrane-new";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) console::RaiseErrno(errno, "open", fs::path(path).filename().string(), temp);
  int err = console::WriteFully(fd, bytes, 0);
  if (err == 0) err = console::SyncData(fd);
  ::close(fd);
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    console::RaiseErrno(err, "write", fs::path(path).filename().string(), path);
  }
  console::SyncDirectoryOf(path);
}

// The whole lines of `bytes` (each with its line end); `rest` the length of
// what follows the last line end.
std::string_view WholeLines(std::string_view bytes, std::size_t& rest) {
  std::size_t nl = bytes.rfind('\n');
  std::size_t whole = nl == std::string_view::npos ? 0 : nl + 1;
  rest = bytes.size() - whole;
  return bytes.substr(0, whole);
}

// Whether `lines` hold a line of a kind ("card",..., "undo",...): one the
// replay in the file's order cannot take, so a log that has one is replayed
// in the merged order.
bool HasKindLine(std::string_view lines) {
  for (std::size_t at = 0; at < lines.size();) {
    if (lines[at] == '"' && at + 1 < lines.size() && (lines[at + 1] < '0' || lines[at + 1] > '9'))
      return true;
    std::size_t nl = lines.find('\n', at);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return false;
}

// Whether a merge left its conflict marks in `bytes` (a line that begins
// "<<<<<<<").
bool HasConflictMarks(std::string_view bytes) {
  for (std::size_t at = bytes.find("<<<<<<<"); at != std::string_view::npos;
       at = bytes.find("<<<<<<<", at + 1))
    if (at == 0 || bytes[at - 1] == '\n') return true;
  return false;
}

template <typename F>
void EachLine(std::string_view lines, F each) {
  while (!lines.empty()) {
    std::size_t nl = lines.find('\n');
    std::string_view line = lines.substr(0, nl);
    lines.remove_prefix(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
  }
}

// The parts one after the other.
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

// A name in a folder.
std::string In(const std::string& dir, std::string_view name) {
  std::string path = dir;
  path += '/';
  path += name;
  return path;
}

// ---- marks ----

// SYNC.DAT: "export","REVIEW.DAT",OFFSET,PLACES / "export","SCORE.DAT",OFFSET
// / "read","DEVICE","REVIEW.DAT",OFFSET,LENGTH,HASH (the check of the bytes
// before OFFSET) / "read","DEVICE","SCORE.DAT",FROM,TO,LOCAL-SIZE-AFTER /
// "read","DEVICE","COPY",OFFSET (a conflict copy) / "unordered",
// "REVIEW.DAT",OFFSET (see history::KnownUnordered). Every field is free of
// quotes and commas; the last line of a name counts.
using Marks = std::map<std::string, std::vector<std::uint64_t>>;

Marks ReadMarks(const std::string& local) {
  Marks marks;
  study::LogLines lines(local + "/" + history::SyncStateName);
  std::string_view line;
  while (lines.Next(line)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> fields;
    std::string key;
    std::vector<std::uint64_t> numbers;
    bool ok = true;
    for (std::size_t at = 0; at <= line.size() && ok;) {
      std::size_t comma = std::min(line.find(',', at), line.size());
      std::string_view f = line.substr(at, comma - at);
      at = comma + 1;
      if (f.size() >= 2 && f.front() == '"' && f.back() == '"') {
        if (!numbers.empty()) ok = false;
        key += std::string(f.substr(1, f.size() - 2)) + "/";
      } else if (!f.empty() && f.find_first_not_of("0123456789") == std::string_view::npos &&
                 f.size() < 20) {
        numbers.push_back(std::stoull(std::string(f)));
      } else {
        ok = false;
      }
      if (comma == line.size()) break;
    }
    if (ok && !key.empty() && !numbers.empty()) marks[key] = numbers;
  }
  return marks;
}

void WriteMark(const std::string& local, const std::vector<std::string>& names,
               const std::vector<std::uint64_t>& numbers) {
  std::string line;
  for (const auto& n : names) line += "\"" + n + "\",";
  for (std::size_t i = 0; i < numbers.size(); ++i)
    line += std::to_string(numbers[i]) + (i + 1 < numbers.size() ? "," : "\r\n");
  console::AppendLine(local + "/" + history::SyncStateName, history::SyncStateName, line);
}

std::uint64_t Mark(const Marks& marks, const std::string& key, std::size_t i) {
  auto it = marks.find(key);
  return it != marks.end() && i < it->second.size() ? it->second[i] : 0;
}

// ---- what is where ----

bool Partner(const fs::directory_entry& e, const std::string& me) {
  std::error_code ec;
  std::string name = e.path().filename().string();
  return name != me && history::IsDeviceId(name) && e.is_directory(ec);
}

bool IsPakName(const std::string& name) {
  if (name.size() < 5 || name.find(ConflictMark) != std::string::npos) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return ext == ".PAK";
}

std::string Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string Utf8(std::string_view cp437) {
  return console::Cp437ToUtf8(cp437);
}

// The card as a person reads it, for SYNC-CONFLICTS.TXT.
std::string CardText(const std::string& record) {
  pak::ScriptureCard c = pak::DecodeRecord(record);
  std::string out;
  for (const auto& l : c.lines) {
    std::string line = l;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) out += "    " + Utf8(line) + "\r\n";
  }
  return out;
}

void RecordConflicts(const std::string& local, const std::string& pakName, const std::string& side,
                     const PakMerge& m, SyncReport& report) {
  for (const auto& c : m.conflicts) {
    const bool takenOut = IsBlank(c.kept);
    std::string text =
        Now() + "  " + pakName + "  " + Utf8(c.reference) +
        (takenOut ? ": taken out on " + side + " after it was changed here; this device's was:"
                  : ": changed on both sides; " +
                        (c.keptOurs ? "this device's card kept, the card of " + side + " was:"
                                    : "the card of " + side + " kept, this device's was:")) +
        "\r\n" + CardText(c.other);
    console::AppendLine(local + "/" + ConflictsName, ConflictsName, text);
    ++report.conflicts;
    std::string note = pakName;
    note += ": " + Utf8(c.reference);
    note += takenOut ? " was changed here and taken out on " + side
                     : " was changed here and on " + side;
    note += takenOut     ? ""
            : c.keptOurs ? "; this device's card is kept"
                         : "; " + side + "'s is kept";
    note += takenOut ? "; this device's card is in " : ", the other is in ";
    note += ConflictsName;
    report.notes.push_back(note);
  }
}

// Writes the merged records into the PAK in place: only records that differ
// are written, cards added after the last.
void WriteRecords(const std::string& path, const std::string& name,
                  const std::vector<std::string>& records) {
  console::RandomFile f = console::RandomFile::Open(path, name, pak::RecordLength);
  const auto count = static_cast<std::size_t>(pak::RecordCountForLength(f.Length()));
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i < count) {
      if (f.Read(static_cast<long>(i + 1)) != records[i])
        f.Write(static_cast<long>(i + 1), records[i]);
    } else {
      f.Append(records[i]);
    }
  }
}

std::string ReadLocal(const std::string& path) {
  std::string bytes;
  int err = 0;
  if (!ReadFrom(path, 0, bytes, err))
    console::RaiseErrno(err, "read", fs::path(path).filename().string(), path);
  return bytes;
}

// ---- the steps ----

// Lines of `copy` that `log` lacks (as many times as it lacks them).
std::string MissingLines(std::string_view log, std::string_view copy) {
  std::map<std::string_view, long> have;
  std::size_t rest = 0;
  EachLine(WholeLines(log, rest), [&](std::string_view l) { ++have[l]; });
  std::string out;
  EachLine(WholeLines(copy, rest), [&](std::string_view l) {
    if (l.empty() || l.find('\t') != std::string_view::npos) return;  // a cut line
    auto it = have.find(l);
    if (it != have.end() && it->second > 0) {
      --it->second;
      return;
    }
    out.append(l);
    out += "\r\n";
  });
  return out;
}

// The name a carrier's conflict copy is a copy of ("WORD.PAK" for
// "WORD.sync-conflict-20261224-101010-ABCDEFG.PAK"); "" for another name.
std::string OriginalOf(const std::string& name) {
  const std::size_t mark = name.find(ConflictMark);
  const std::size_t dot = name.rfind('.');
  if (mark == std::string::npos || dot == std::string::npos || dot < mark) return {};
  return name.substr(0, mark) + name.substr(dot);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return text;
}

bool IsLogName(const std::string& name) {
  const std::string upper = Upper(name);
  return upper == study::ReviewLogName || upper == ScoreLogName;
}

// The conflict copies of our files in `dir`, by name.
std::vector<fs::path> ConflictCopies(const std::string& dir) {
  std::error_code ec;
  std::vector<fs::path> copies;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (!OriginalOf(e.path().filename().string()).empty() && e.is_regular_file(ec))
      copies.push_back(e.path());
  std::sort(copies.begin(), copies.end());
  return copies;
}

// The lines of a copy of a log that the local log `original` lacks,
// appended to it under its lock; how many.
long FoldLines(const std::string& local, const std::string& original, std::string_view bytes) {
  const std::string path = In(local, original);
  LockedLog log(path, original);
  std::string missing = MissingLines(ReadLocal(path), bytes);
  const std::uint64_t at = SizeOf(log.fd);
  AppendLocked(log.fd, path, original, missing);
  if (original == study::ReviewLogName && HasKindLine(missing)) history::NoteUnordered(path, at);
  return static_cast<long>(std::count(missing.begin(), missing.end(), '\n'));
}

void FoldConflictCopies(const std::string& local, SyncReport& report) {
  for (const auto& copy : ConflictCopies(local)) {
    const std::string name = copy.filename().string();
    const std::string original = OriginalOf(name);
    const std::string path = In(local, original);
    const std::string bytes = ReadLocal(copy.string());
    if (IsLogName(original)) {
      long n = FoldLines(local, original, bytes);
      std::string note = "folded " + name;
      note += " into " + original;
      report.notes.push_back(note + ": " + std::to_string(n) + " line(s) it lacked");
    } else if (IsPakName(original)) {
      PakMerge m = MergePak({}, {}, RecordsOf(ReadLocal(path)), RecordsOf(bytes), Winner::Ours);
      WriteRecords(path, original, m.records);
      RecordConflicts(local, original, name, m, report);
      report.cardsTaken += m.changed + m.added;
      std::string note = "folded " + name;
      note += " into " + original;
      report.notes.push_back(note + ": " + std::to_string(m.added) + " card(s) added, " +
                             std::to_string(m.conflicts.size()) + " conflict(s)");
    } else {
      continue;
    }
    ::unlink(copy.c_str());  // everything it held is in the original now
  }
}

// A check of the bytes a mark ends at: their FNV-1a hash, in 62 bits (a
// mark's numbers have at most 19 digits).
std::uint64_t Fnv(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ULL;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
  return h >> 2;
}
constexpr std::size_t CheckLength = 64;  // bytes before a mark that are checked

// Whether the `length` bytes of `file` before `at` still hash to `hash`.
bool StillEndsSo(const std::string& file, std::uint64_t at, std::uint64_t length,
                 std::uint64_t hash) {
  if (length == 0 || length > at) return true;  // a mark of old, without its check
  std::string before;
  int err = 0;
  if (!ReadFrom(file, at - length, before, err)) return true;  // said when it is read
  return before.size() >= length && Fnv(std::string_view(before).substr(0, length)) == hash;
}

// The whole lines a partner added to its log `name` since `at` (read from
// its start again when the file is now shorter: a folder restored, say),
// into `bytes`, viewed by `lines`. False, with a note, when it cannot be
// read; a part line at its end (still arriving) waits, with a note.
bool ReadPartner(const fs::path& partner, std::string_view name, std::string_view what,
                 std::uint64_t& at, std::string& bytes, std::string_view& lines, SyncReport& report,
                 std::uint64_t checkLength = 0, std::uint64_t check = 0) {
  const std::string device = partner.filename().string();
  const std::string file = (partner / name).string();
  std::string shown = device;
  shown += '/';
  shown += name;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) < at) {
    report.notes.push_back(shown + " is shorter than when it was read; read again (its lines " +
                           "count once)");
    at = 0;
  } else if (at > 0 && !StillEndsSo(file, at, checkLength, check)) {
    report.notes.push_back(shown + " was written anew before where it was read; read again " +
                           "(its lines count once)");
    at = 0;
  }
  int err = 0;
  if (!ReadFrom(file, at, bytes, err)) {
    report.notes.push_back(shown + " cannot be read (" +
                           std::error_code(err, std::generic_category()).message() + "); its " +
                           std::string(what) + " come next time");
    return false;
  }
  // A merge left its conflict marks in it (git, without the merge drivers):
  // the lines of both sides are in it; the marks are passed over.
  if (HasConflictMarks(bytes))
    report.notes.push_back(shown + " holds a merge's conflict marks: both sides' lines are " +
                           "taken, the marks passed over (set up the merge drivers)");
  std::size_t cut = 0;
  lines = WholeLines(bytes, cut);
  if (cut)
    report.notes.push_back(shown + " ends in a part line (still arriving?); it comes next time");
  return true;
}

void SyncReviewLog(const std::string& local, const std::string& mine, const std::string& me,
                   const std::vector<fs::path>& partners, SyncReport& report) {
  const std::string path = local + "/" + study::ReviewLogName;
  LockedLog log(path, study::ReviewLogName);
  Marks marks = ReadMarks(local);
  std::uint64_t from = Mark(marks, "export/REVIEW.DAT/", 0);
  std::uint64_t places = Mark(marks, "export/REVIEW.DAT/", 1);
  std::string bytes;
  int err = 0;
  if (!ReadFrom(path, from, bytes, err))
    console::RaiseErrno(err, "read", study::ReviewLogName, path);
  if (SizeOf(log.fd) < from) {
    report.notes.push_back("REVIEW.DAT is shorter than when it was last carried; read again");
    from = places = 0;
    ReadFrom(path, 0, bytes, err);
  }
  if (HasConflictMarks(bytes))
    report.notes.push_back(std::string(study::ReviewLogName) + " holds a merge's conflict marks: " +
                           "both sides' lines count, the marks are passed over");
  std::size_t rest = 0;
  std::string_view whole = WholeLines(bytes, rest);
  // Ours: grades of the first kind carried with this device and their
  // place, lines of this device as they are.
  std::string out;
  EachLine(whole, [&](std::string_view line) {
    history::Entry e = history::ParseEntry(line);
    if (e.kind == history::Entry::Damaged) return;
    if (e.kind == history::Entry::Grade && e.device.empty()) {
      out += history::CarriedLine(line, me, places++);
    } else if (e.device == me || (e.kind == history::Entry::Other && e.device.empty())) {
      out.append(line);
      out += "\r\n";
    }
  });
  AppendOwn(mine + "/" + study::ReviewLogName, out);
  report.gradesOut += static_cast<long>(std::count(out.begin(), out.end(), '\n'));
  // Theirs, from where we stopped.
  std::string in;
  struct Read {
    std::string device;
    std::uint64_t at, checkLength, check;
  };
  std::vector<Read> read;
  for (const auto& p : partners) {
    const std::string device = p.filename().string();
    const std::string key = "read/" + device + "/REVIEW.DAT/";
    std::uint64_t at = Mark(marks, key, 0);
    std::string theirs;
    std::string_view lines;
    if (!ReadPartner(p, study::ReviewLogName, "grades", at, theirs, lines, report,
                     Mark(marks, key, 1), Mark(marks, key, 2)))
      continue;
    // The last bytes read, checked next time: a file written anew before
    // them (a merge, a restore) is read again.
    const std::string_view tail = lines.substr(lines.size() - std::min(lines.size(), CheckLength));
    Read done{device, at + lines.size(), tail.size(), Fnv(tail)};
    if (tail.empty()) {
      done.checkLength = Mark(marks, key, 1);
      done.check = Mark(marks, key, 2);
    }
    long n = 0;
    // Runs of lines kept are copied whole, not line by line.
    std::size_t keptFrom = 0, at2 = 0;
    auto keep = [&](std::size_t upTo) { in.append(lines.substr(keptFrom, upTo - keptFrom)); };
    while (at2 < lines.size()) {
      std::size_t nl = lines.find('\n', at2);
      std::string_view line = lines.substr(at2, nl - at2);
      auto device = history::StampedDevice(line);
      // Lines of other devices, and lines of a kind that names no device
      // (a partner's folder holds only its own).
      if (!device || *device == me) {
        keep(at2);
        keptFrom = nl + 1;
      } else {
        if (line[1] < '0' || line[1] > '9') report.cardsMoved = true;  // a kind line
        ++n;
      }
      at2 = nl + 1;
    }
    if (in.empty() && keptFrom == 0) {
      // Every line taken (the usual case): the bytes as read, no copy.
      theirs.resize(lines.size());
      in = std::move(theirs);
    } else {
      keep(lines.size());
    }
    report.gradesIn += n;
    read.push_back(done);
  }
  const std::uint64_t before = SizeOf(log.fd);
  AppendLocked(log.fd, path, study::ReviewLogName, in);
  if (HasKindLine(in)) history::NoteUnordered(path, before);
  for (const auto& r : read)
    WriteMark(local, {"read", r.device, "REVIEW.DAT"}, {r.at, r.checkLength, r.check});
  WriteMark(local, {"export", "REVIEW.DAT"}, {SizeOf(log.fd), places});
}

void SyncScoreLog(const std::string& local, const std::string& mine,
                  const std::vector<fs::path>& partners, SyncReport& report) {
  const std::string path = local + "/" + ScoreLogName;
  struct stat st {};
  bool any = ::stat(path.c_str(), &st) == 0;
  for (const auto& p : partners) any = any || ::stat((p / ScoreLogName).c_str(), &st) == 0;
  if (!any) return;  // no drill anywhere yet: SCORE.DAT is not made for nothing
  LockedLog log(path, ScoreLogName);
  Marks marks = ReadMarks(local);
  std::uint64_t from = Mark(marks, "export/SCORE.DAT/", 0);
  if (SizeOf(log.fd) < from) from = 0;
  std::string bytes;
  int err = 0;
  if (!ReadFrom(path, from, bytes, err)) console::RaiseErrno(err, "read", ScoreLogName, path);
  std::size_t rest = 0;
  std::string out;
  EachLine(WholeLines(bytes, rest), [&](std::string_view line) {
    if (!scores::ParseScoreLine(line)) return;
    out.append(line);
    out += "\r\n";
  });
  AppendOwn(mine + "/" + ScoreLogName, out);
  report.scoresOut += static_cast<long>(std::count(out.begin(), out.end(), '\n'));
  for (const auto& p : partners) {
    const std::string device = p.filename().string();
    const std::string key = "read/" + device + "/SCORE.DAT/";
    // The mark is written before the lines: a sync cut off between the two
    // finds the log shorter than the mark said and reads them again.
    std::uint64_t at = Mark(marks, key, 1);
    if (marks.count(key) && SizeOf(log.fd) < Mark(marks, key, 2)) at = Mark(marks, key, 0);
    std::string theirs;
    std::string_view lines;
    const std::uint64_t wanted = at;
    if (!ReadPartner(p, ScoreLogName, "scores", at, theirs, lines, report)) continue;
    std::string in;
    EachLine(lines, [&](std::string_view line) {
      if (!scores::ParseScoreLine(line)) return;
      in.append(line);
      in += "\r\n";
    });
    if (lines.empty()) continue;
    // Read again from its start: a score line has no id of its own, so only
    // those the log lacks are taken (a drill is one line once).
    if (at < wanted) in = MissingLines(ReadLocal(path), in);
    const std::uint64_t size = SizeOf(log.fd);
    char last = '\n';
    if (size > 0) console::ReadFully(log.fd, &last, 1, static_cast<off_t>(size - 1));
    const std::uint64_t after = size + in.size() + (in.empty() || last == '\n' ? 0 : 3);
    WriteMark(local, {"read", device, "SCORE.DAT"}, {at, at + lines.size(), after});
    AppendLocked(log.fd, path, ScoreLogName, in);
    report.scoresIn += static_cast<long>(std::count(in.begin(), in.end(), '\n'));
  }
  WriteMark(local, {"export", "SCORE.DAT"}, {SizeOf(log.fd)});
}

std::string Hex(std::string_view bytes) {
  static const char* const digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::optional<std::string> Unhex(std::string_view text) {
  if (text.size() != std::size_t{2} * pak::RecordLength) return std::nullopt;
  std::string out;
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// The local PAKs by the key the history knows them by.
std::map<std::string, std::string> LocalPaks(const std::string& local) {
  std::map<std::string, std::string> names;  // upper-cased -> name
  console::FileSystem here(local);
  for (const auto& e : here.List("*.PAK"))
    if (!e.isDirectory && IsPakName(e.name)) names.emplace(study::PakKey(e.name), e.name);
  return names;
}

// The keys of the PAK copies in our folder (what we last gave away).
std::set<std::string> GivenPaks(const std::string& mine) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(mine, ec)) {
    std::string name = e.path().filename().string();
    if (IsPakName(name) && name == study::PakKey(name) && e.is_regular_file(ec)) out.insert(name);
  }
  return out;
}

std::set<std::string> ReferencesOf(const std::vector<std::string>& records) {
  std::set<std::string> out;
  for (const auto& r : records)
    if (!IsBlank(r)) out.insert(ReferenceOf(r));
  return out;
}

// PAKs renamed here: our copy of one is in our folder but the PAK is gone
// here, and a PAK we never gave away holds most of the cards it had. Each as the
// key of the new PAK -> the key of the copy it starts from.
std::map<std::string, std::string> RenamedPaks(const std::string& local, const std::string& mine,
                                               const std::map<std::string, std::string>& locals,
                                               const std::set<std::string>& given) {
  std::map<std::string, std::string> from;
  for (const auto& gone : given) {
    if (locals.count(gone)) continue;
    const std::set<std::string> had = ReferencesOf(RecordsOf(ReadLocal(In(mine, gone))));
    if (had.empty()) continue;
    for (const auto& [key, name] : locals) {
      if (given.count(key) || from.count(key)) continue;
      const std::set<std::string> has = ReferencesOf(RecordsOf(ReadLocal(In(local, name))));
      std::size_t kept = 0;
      for (const auto& ref : had) kept += has.count(ref);
      if (2 * kept >= had.size()) {  // most of its cards (some changed since, say)
        from.emplace(key, gone);
        break;
      }
    }
  }
  return from;
}

// A kind line of a card ("card" or "delete"): its head, the PAK, the
// reference, and `rest` (",..." or nothing).
std::string CardKindLine(std::string_view kind, std::time_t now, std::string_view device,
                         std::uint64_t sequence, std::string_view key, std::string_view reference,
                         std::string_view rest) {
  std::string line = console::CsvQuoted(kind);
  line += "," + console::CsvQuoted(history::InstantText(now)) + "," + console::CsvQuoted(device) +
          "," + std::to_string(sequence) + "," + console::CsvQuoted(key) + "," +
          console::CsvQuoted(Utf8(reference));
  line += rest;
  line += "\r\n";
  return line;
}

// Every card changed here since the last sync goes into the history as a
// "card" line ("card",...,"WORD.PAK","REFERENCE","<record in hex>"), every
// corrected reference as a rename, every card taken out (its record blanked
// or gone) as a "delete" line ("delete",...,"WORD.PAK","REFERENCE","<the
// record taken out>"), and a
// PAK renamed as a rename of the whole PAK (empty references): the history
// then says what each card of each PAK is, the same on every device.
void RecordPakChanges(const std::string& local, const std::string& mine, SyncReport& report) {
  const std::string log = local + "/" + study::ReviewLogName;
  const auto locals = LocalPaks(local);
  const std::time_t now = std::time(nullptr);
  const auto renamedFrom = RenamedPaks(local, mine, locals, GivenPaks(mine));
  for (const auto& renamed : renamedFrom) {
    const std::string& key = renamed.first;
    const std::string& was = renamed.second;
    history::NoteUnordered(
        log, history::AppendStamped(log, [&](std::string_view device, std::uint64_t sequence) {
               return history::RenameLine(now, device, sequence, was, "", key, "");
             }).appended.offset);
    ++report.renames;
    report.cardsMoved = true;
    report.notes.push_back(was + " is now " + locals.at(key) + "; its cards' history follows it");
  }
  for (const auto& [pakKey, name] : locals) {
    const std::string key = pakKey;  // for the lambdas below
    auto renamed = renamedFrom.find(key);
    std::vector<std::string> base =
        RecordsOf(ReadLocal(In(mine, renamed != renamedFrom.end() ? renamed->second : key)));
    std::vector<std::string> ours = RecordsOf(ReadLocal(In(local, name)));
    std::map<std::string, std::string> given;
    for (const auto& r : base)
      if (!IsBlank(r)) given.emplace(ReferenceOf(r), r);
    std::set<std::string> seen;
    std::set<std::string> corrected;
    for (const auto& r : MergePak(base, {}, ours, {}, Winner::Ours).renamed) {
      history::NoteUnordered(
          log, history::AppendStamped(log, [&](std::string_view device, std::uint64_t sequence) {
                 return history::RenameLine(now, device, sequence, key, Utf8(r.from), key,
                                            Utf8(r.to));
               }).appended.offset);
      corrected.insert(r.from);
      ++report.renames;
      report.cardsMoved = true;
      report.notes.push_back(name + ": " + Utf8(r.from) + " is now " + Utf8(r.to) +
                             "; its history follows it");
    }
    std::vector<std::string> changed;
    for (const auto& r : ours) {
      if (IsBlank(r)) continue;
      const std::string ref = ReferenceOf(r);
      if (!seen.insert(ref).second) continue;  // a twin: the first counts
      auto it = given.find(ref);
      if (it == given.end() || it->second != r) changed.push_back(r);
    }
    std::vector<std::string> deleted;  // by reference; the line names the card taken out
    for (const auto& [ref, r] : given)
      if (!seen.count(ref) && !corrected.count(ref)) deleted.push_back(ref);
    if (changed.empty() && deleted.empty()) continue;
    report.cardsMoved = true;
    // One append for them all, numbered one after the other.
    auto cards = history::AppendStamped(log, [&](std::string_view device, std::uint64_t sequence) {
      std::string out;
      for (const auto& r : changed)
        out += CardKindLine("card", now, device, sequence++, key, ReferenceOf(r),
                            ",\"" + Hex(r) + "\"");
      for (const auto& ref : deleted)
        out += CardKindLine("delete", now, device, sequence++, key, ref,
                            ",\"" + Hex(given.at(ref)) + "\"");
      return out;
    });
    history::NoteUnordered(log, cards.appended.offset);
  }
}

// What the history says each card of each PAK is: the last card line of a
// reference (by instant, device, sequence), its delete, or its rename away.
struct CardVersion {
  std::int64_t instant = 0;
  std::string device;
  std::uint64_t sequence = 0;
  std::string record;  // "" when renamed away; the card taken out for a delete
  std::string renamedTo;
  bool deleted = false;
  bool operator<(const CardVersion& o) const {
    if (instant != o.instant) return instant < o.instant;
    if (device != o.device) return device < o.device;
    return sequence < o.sequence;
  }
};
struct PakHistory {
  std::map<std::string, CardVersion> latest;                       // reference (CP437) -> version
  std::map<std::string, std::vector<CardVersion>> cards, deletes;  // every one, by reference
  std::map<std::string, CardVersion> renamed;            // reference -> its last rename away
  std::set<std::pair<std::string, std::string>> mine;    // (reference, record) written here
  std::set<std::pair<std::string, std::string>> others;  // and written by another device
};
struct CardHistory {
  std::map<std::string, PakHistory> paks;
  std::map<std::string, std::string> pakRenamed;  // old key -> the key it goes by now
};

void Keep(std::map<std::string, CardVersion>& versions, const std::string& ref,
          const CardVersion& v) {
  CardVersion& now = versions[ref];
  if (now.device.empty() || now < v) now = v;
}

CardHistory ReadPakHistory(const std::string& local, const std::string& me) {
  CardHistory out;
  std::vector<std::pair<CardVersion, std::pair<std::string, std::string>>> pakRenames;
  study::LogLines lines(local + "/" + study::ReviewLogName);
  std::string_view line;
  while (lines.Next(line)) {
    if (line.size() < 10 ||
        (line.compare(0, 7, "\"card\",") != 0 && line.compare(0, 9, "\"rename\",") != 0 &&
         line.compare(0, 9, "\"delete\",") != 0))
      continue;
    history::Entry e = history::ParseEntry(line);
    auto fields = history::KindFields(line);
    if (!fields) continue;
    CardVersion v;
    v.instant = e.instant;
    v.device = std::string(e.device);
    v.sequence = e.sequence;
    std::string pakKey, ref;
    if (e.kind == history::Entry::Rename) {
      if (e.from[1].empty() && e.to[1].empty() && e.from[0] != e.to[0]) {
        pakRenames.push_back({v, {e.from[0], e.to[0]}});  // a PAK renamed
        continue;
      }
      if (e.from[0] != e.to[0] || e.from[1].empty()) continue;
      auto from = console::Utf8ToCp437(e.from[1]), to = console::Utf8ToCp437(e.to[1]);
      if (!from || !to) continue;
      pakKey = e.from[0];
      ref = *from;
      v.renamedTo = *to;
    } else {  // a card, or a card taken out: "PAK","REF","<record>"
      if (e.kind != history::Entry::Other || fields->size() != 3) continue;
      auto record = Unhex((*fields)[2]);
      if (!record) continue;
      pakKey = (*fields)[0];
      ref = ReferenceOf(*record);
      v.record = *record;
      v.deleted = line[1] == 'd';
      if (!v.deleted)
        (v.device == me ? out.paks[pakKey].mine : out.paks[pakKey].others).insert({ref, v.record});
    }
    PakHistory& h = out.paks[pakKey];
    if (!v.renamedTo.empty())
      Keep(h.renamed, ref, v);
    else
      (v.deleted ? h.deletes : h.cards)[ref].push_back(v);
  }
  // PAKs renamed, in their order (as replay takes them): each PAK's cards
  // go by its last name, whatever name a device wrote them under.
  std::stable_sort(pakRenames.begin(), pakRenames.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [v, names] : pakRenames) {
    // One PAK renamed on two devices: the name ranked first follows the
    // one ranked last, so its cards are not split between the two.
    auto before = out.pakRenamed.find(names.first);
    if (before != out.pakRenamed.end() && before->second != names.second)
      out.pakRenamed[before->second] = names.second;
    out.pakRenamed[names.first] = names.second;
    auto back = out.pakRenamed.find(names.second);
    if (back != out.pakRenamed.end() && back->second == names.first) out.pakRenamed.erase(back);
  }
  auto resolve = [&out](std::string key) {
    for (int step = 0; step < 64; ++step) {
      auto it = out.pakRenamed.find(key);
      if (it == out.pakRenamed.end()) break;
      key = it->second;
    }
    return key;
  };
  for (auto& [old, now] : out.pakRenamed) now = resolve(old);
  for (const auto& [old, now] : out.pakRenamed) {
    auto it = out.paks.find(old);
    if (it == out.paks.end() || now == old) continue;
    PakHistory h = std::move(it->second);
    out.paks.erase(it);
    PakHistory& into = out.paks[now];
    for (auto& [ref, v] : h.cards)
      into.cards[ref].insert(into.cards[ref].end(), v.begin(), v.end());
    for (auto& [ref, v] : h.deletes)
      into.deletes[ref].insert(into.deletes[ref].end(), v.begin(), v.end());
    for (const auto& [ref, v] : h.renamed) Keep(into.renamed, ref, v);
    into.mine.insert(h.mine.begin(), h.mine.end());
    into.others.insert(h.others.begin(), h.others.end());
  }
  // Each reference's last change. A delete names the card it took out: a
  // card line of that same card is behind it whatever the clocks say
  // (unless its own device wrote it again after), so a device whose clock
  // is ahead, or that graded in the same second, cannot bring it back; a
  // card changed apart from it is ranked with it as any change.
  for (auto& [key, h] : out.paks) {
    for (const auto& [ref, versions] : h.cards) {
      const auto& dels = h.deletes[ref];
      for (const auto& v : versions) {
        bool behind = false;
        for (const auto& d : dels)
          behind = behind ||
                   (d.record == v.record && !(d.device == v.device && v.sequence > d.sequence));
        if (!behind) Keep(h.latest, ref, v);
      }
    }
    for (const auto& [ref, dels] : h.deletes)
      for (const auto& d : dels) Keep(h.latest, ref, d);
  }
  return out;
}

// Each local PAK made what the history says (new PAKs made, renamed PAKs
// renamed), record by record in place; a card changed here that another
// change outranked is kept in SYNC-CONFLICTS.TXT. Then our copy of each
// goes to our folder.
void ApplyPakHistory(const std::string& local, const std::string& mine, const std::string& me,
                     SyncReport& report) {
  auto names = LocalPaks(local);
  CardHistory history = ReadPakHistory(local, me);
  for (const auto& [old, now] : history.pakRenamed) {
    auto was = names.find(old);
    if (was == names.end() || names.count(now) || !IsPakName(now) ||
        now.find('/') != std::string::npos)
      continue;
    const std::string from = In(local, was->second), to = In(local, now);
    // Linked to the new name first: a PAK made under it meanwhile is kept.
    // A folder without links (a share): renamed while the name is free.
    int linked = ::link(from.c_str(), to.c_str());
    const int err = linked != 0 ? errno : 0;
    struct stat st {};
    if (linked != 0 && err != EEXIST && ::lstat(to.c_str(), &st) != 0 && errno == ENOENT &&
        ::rename(from.c_str(), to.c_str()) == 0)
      linked = 1;
    if (linked < 0) {
      report.notes.push_back(was->second + " was renamed " + now + " on another device; it " +
                             "cannot be renamed here (" +
                             std::error_code(err, std::generic_category()).message() + ")");
      continue;
    }
    if (linked == 0) ::unlink(from.c_str());
    console::SyncDirectoryOf(to);
    report.notes.push_back(was->second + " was renamed " + now + " on another device; renamed " +
                           "here too");
    names.erase(was);
    names.emplace(now, now);
  }
  const std::string blank = pak::EncodeRecord(pak::ScriptureCard{});
  for (const auto& [key, h] : history.paks) {
    auto named = names.find(key);
    const std::string name = named != names.end() ? named->second : key;
    if (named == names.end()) {
      if (!IsPakName(key) || key.find('/') != std::string::npos) continue;
      bool any = false;
      for (const auto& [ref, v] : h.latest) any = any || !v.deleted;
      if (!any) continue;  // every card of it deleted: not made again
      names.emplace(key, key);
      report.notes.push_back(key + ": a PAK from another device, made here");
    }
    const std::string path = In(local, name);
    std::vector<std::string> records = RecordsOf(ReadLocal(path));
    const std::vector<std::string> before = records;
    auto find = [&records](const std::string& ref) -> std::string* {
      for (auto& r : records)
        if (!IsBlank(r) && ReferenceOf(r) == ref) return &r;
      return nullptr;
    };
    // A card changed here that is replaced or taken out by another device's
    // later change: kept aside in SYNC-CONFLICTS.TXT, not lost.
    auto keepAside = [&](const std::string& ref, const std::string& kept, const std::string& card,
                         const std::string& side) {
      PakMerge lost;
      lost.conflicts.push_back({ref, kept, card, false});
      RecordConflicts(local, name, side, lost, report);
    };
    // A reference corrected: gone, unless its verse was changed apart from
    // the correction (then both stay). The card moves to its new reference
    // where that is not here yet.
    std::set<std::string> gone;
    for (const auto& [ref, v] : h.renamed) {
      auto to = h.latest.find(v.renamedTo);
      if (to == h.latest.end()) continue;
      auto card = h.latest.find(ref);
      if (card != h.latest.end() && !card->second.deleted && !to->second.deleted &&
          card->second.record.compare(15, std::string::npos, to->second.record, 15) != 0 &&
          v < card->second)
        continue;
      gone.insert(ref);
      std::string* at = find(ref);
      if (!at) continue;
      if (to->second.deleted) {  // corrected, then taken out
        *at = blank;
        continue;
      }
      if (at->compare(15, std::string::npos, to->second.record, 15) != 0 &&
          h.mine.count({ref, *at}))
        keepAside(ref, to->second.record, *at, "the device that corrected it");
      if (!find(v.renamedTo)) *at = to->second.record;
    }
    for (const auto& [ref, v] : h.latest) {
      if (gone.count(ref)) continue;
      std::string* at = find(ref);
      if (v.deleted) {
        if (!at) continue;
        // Only a card no other device had: one it had, it took out knowingly.
        if (v.device != me && h.mine.count({ref, *at}) && !h.others.count({ref, *at}))
          keepAside(ref, blank, *at, "device " + v.device);
        *at = blank;  // in place: the records after it keep their places
        ++report.cardsTaken;
        continue;
      }
      if (at && *at == v.record) continue;
      if (at) {
        if (v.device != me && h.mine.count({ref, *at}))
          keepAside(ref, v.record, *at, "device " + v.device);
        *at = v.record;
      } else {
        bool filled = false;
        for (auto& slot : records)
          if (IsBlank(slot)) {
            slot = v.record;
            filled = true;
            break;
          }
        if (!filled) records.push_back(v.record);
      }
      ++report.cardsTaken;
    }
    if (records != before) WriteRecords(path, name, records);
  }
  for (const auto& [key, name] : names) {
    std::string bytes = ReadLocal(In(local, name));
    bytes.resize(bytes.size() - bytes.size() % pak::RecordLength);
    std::string was;
    int err = 0;
    ReadFrom(In(mine, key), 0, was, err);
    if (was != bytes) ReplaceOwn(In(mine, key), bytes);
  }
  // Our copies of PAKs renamed away: their cards go by the new name now.
  for (const auto& [old, now] : history.pakRenamed)
    if (!names.count(old) && names.count(now)) ::unlink(In(mine, old).c_str());
}

// Conflict copies a carrier made in our own folder of the shared folder
// (of our log, our scores, our copy of a PAK): what they hold that this
// directory lacks is folded in here, and they are removed, as only this
// device writes there. A PAK copy's cards are in the history already but
// for a card written nowhere else, which goes into the local PAK.
void FoldOwnCopies(const std::string& local, const std::string& mine, const std::string& me,
                   SyncReport& report) {
  std::optional<CardHistory> history;
  for (const auto& copy : ConflictCopies(mine)) {
    const std::string name = copy.filename().string();
    const std::string original = Upper(OriginalOf(name));
    const std::string shown = Joined({me, "/", name});
    const std::string bytes = ReadLocal(copy.string());
    if (IsLogName(original)) {
      const long n = FoldLines(local, original, bytes);
      report.notes.push_back(Joined(
          {"folded ", shown, " into ", original, ": ", std::to_string(n), " line(s) it lacked"}));
    } else if (IsPakName(original)) {
      if (!history) history = ReadPakHistory(local, me);
      std::string key = original;
      if (auto now = history->pakRenamed.find(key); now != history->pakRenamed.end())
        key = now->second;
      const auto names = LocalPaks(local);
      const auto named = names.find(key);
      const std::string pakName = named != names.end() ? named->second : key;
      const std::string path = In(local, pakName);
      std::vector<std::string> records = RecordsOf(ReadLocal(path));
      const std::vector<std::string> before = records;
      const PakHistory& h = history->paks[key];
      auto known = [&](const std::string& rec) {
        const std::pair<std::string, std::string> card{ReferenceOf(rec), rec};
        if (h.mine.count(card) || h.others.count(card)) return true;
        if (auto d = h.deletes.find(card.first); d != h.deletes.end())
          for (const auto& v : d->second)
            if (v.record == rec) return true;
        return std::find(records.begin(), records.end(), rec) != records.end();
      };
      int added = 0;
      for (const auto& rec : RecordsOf(bytes)) {
        if (IsBlank(rec) || known(rec)) continue;
        auto slot = std::find_if(records.begin(), records.end(),
                                 [](const std::string& r) { return IsBlank(r); });
        if (slot != records.end())
          *slot = rec;
        else
          records.push_back(rec);
        ++added;
      }
      if (records != before) WriteRecords(path, pakName, records);
      report.cardsTaken += added;
      report.notes.push_back(Joined({"folded ", shown, " into ", pakName, ": ",
                                     std::to_string(added), " card(s) it alone held"}));
    } else {
      continue;
    }
    ::unlink(copy.c_str());  // everything it held is here now
  }
}

// Conflict copies of a partner's log in its folder: the lines this
// directory lacks are taken in, each copy read once (a mark per copy); its
// owner folds it and removes it. Its scores are left to the owner, which
// gives them on with its own (a score line has no id by which a second
// coming could be told); a PAK copy's cards come through the history.
void TakePartnerCopies(const std::string& local, const std::string& me,
                       const std::vector<fs::path>& partners, SyncReport& report) {
  Marks marks = ReadMarks(local);
  for (const auto& p : partners) {
    const std::string device = p.filename().string();
    for (const auto& copy : ConflictCopies(p.string())) {
      const std::string name = copy.filename().string();
      const std::string original = Upper(OriginalOf(name));
      if (original == ScoreLogName) {
        report.notes.push_back(Joined({device, "/", name, " is left for its device to fold in"}));
        continue;
      }
      // The name goes into a mark, whose fields hold no quote or comma.
      if (original != study::ReviewLogName || name.find_first_of("\",\r\n") != std::string::npos)
        continue;
      const std::string shown = Joined({device, "/", name});
      std::string bytes;
      int err = 0;
      if (!ReadFrom(copy.string(), 0, bytes, err)) {
        report.notes.push_back(shown + " cannot be read (" +
                               std::error_code(err, std::generic_category()).message() +
                               "); its lines come next time");
        continue;
      }
      std::size_t cut = 0;
      const std::string_view whole = WholeLines(bytes, cut);
      const std::string key = Joined({"read/", device, "/", name, "/"});
      if (marks.count(key) && Mark(marks, key, 0) == whole.size()) continue;
      // As from the partner's own log: lines that name a device other
      // than this one, or none (a bare kind line).
      std::string lines;
      EachLine(whole, [&](std::string_view line) {
        auto named = history::StampedDevice(line);
        if (!named || *named == me) return;
        lines.append(line);
        lines += "\r\n";
      });
      const long n = FoldLines(local, original, lines);
      WriteMark(local, {"read", device, name}, {whole.size()});
      if (n > 0) report.cardsMoved = true;
      report.gradesIn += n;
      report.notes.push_back("took in " + shown + ": " + std::to_string(n) +
                             " line(s) this directory lacked");
    }
  }
}

}  // namespace

SyncReport Sync(const std::string& local, const std::string& shared) {
  SyncReport report;
  std::error_code ec;
  if (!fs::is_directory(shared, ec))
    console::RaiseError(console::failure::PathNotFound, shared + " is not a folder");
  report.device = history::DeviceId(local, true);
  const std::string mine = shared + "/" + report.device;
  fs::create_directories(mine, ec);
  if (ec) console::RaiseErrno(ec.value(), "open", report.device, mine);
  FoldConflictCopies(local, report);
  FoldOwnCopies(local, mine, report.device, report);
  std::vector<fs::path> partners;
  for (const auto& e : fs::directory_iterator(shared, ec))
    if (Partner(e, report.device)) partners.push_back(e.path());
  if (ec) report.notes.push_back(shared + " cannot be listed whole: " + ec.message());
  std::sort(partners.begin(), partners.end());
  report.partners = static_cast<int>(partners.size());
  RecordPakChanges(local, mine, report);
  SyncReviewLog(local, mine, report.device, partners, report);
  SyncScoreLog(local, mine, partners, report);
  // After the partners' own files, so only what those lack comes from
  // their conflict copies.
  TakePartnerCopies(local, report.device, partners, report);
  // The cards as the history says only when card lines came or went: else
  // the PAKs are as the last sync left them.
  if (report.cardsMoved) ApplyPakHistory(local, mine, report.device, report);
  return report;
}

namespace {

// The ancestor's, our and their file of a merge, read whole; false with the
// reason in `notes`.
bool ReadSides(std::array<const std::string*, 3> paths, std::array<std::string*, 3> into,
               std::vector<std::string>& notes) {
  int err = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (ReadFrom(*paths[i], 0, *into[i], err)) continue;
    notes.push_back(std::error_code(err, std::generic_category()).message());
    return false;
  }
  return true;
}

}  // namespace

bool MergeLogFiles(const std::string& base, const std::string& ours, const std::string& theirs,
                   std::vector<std::string>& notes) {
  std::string o, a, b;
  if (!ReadSides({&base, &ours, &theirs}, {&o, &a, &b}, notes)) return false;
  // What their side added since the ancestor, and of that what ours lacks:
  // a line ours took out since (a grade cut back) stays out. Both sides
  // still begin with the ancestor as a log that only grows does: only what
  // each added is compared.
  std::string missing;
  const bool grown = o.empty() || o.back() == '\n';
  if (grown && a.compare(0, o.size(), o) == 0 && b.compare(0, o.size(), o) == 0)
    missing =
        MissingLines(std::string_view(a).substr(o.size()), std::string_view(b).substr(o.size()));
  else
    missing = MissingLines(a, MissingLines(o, b));
  if (!a.empty() && a.back() != '\n') missing.insert(0, "\t\r\n");  // its cut last line closed
  try {
    AppendOwn(ours, missing);
  } catch (const console::Failure& f) {
    notes.push_back(f.detail);
    return false;
  }
  notes.push_back(std::to_string(std::count(missing.begin(), missing.end(), '\n')) +
                  " line(s) of the other side added");
  return true;
}

bool MergePakFiles(const std::string& base, const std::string& ours, const std::string& theirs,
                   std::vector<std::string>& notes) {
  std::string o, a, b;
  if (!ReadSides({&base, &ours, &theirs}, {&o, &a, &b}, notes)) return false;
  PakMerge m = MergePak(RecordsOf(o), RecordsOf(o), RecordsOf(a), RecordsOf(b), Winner::Ours);
  for (const auto& c : m.conflicts)
    notes.push_back(Utf8(c.reference) + ": changed on both sides; ours kept, theirs was:\n" +
                    CardText(c.other));
  for (const auto& r : m.renamed) notes.push_back(Utf8(r.from) + " is now " + Utf8(r.to));
  std::string bytes;
  for (const auto& r : m.records) bytes += r;
  try {
    ReplaceOwn(ours, bytes);
  } catch (const console::Failure& f) {
    notes.push_back(f.detail);
    return false;
  }
  return true;
}

}  // namespace kestrane::sync
