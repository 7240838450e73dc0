/*
 * Reads, appends to and replays a review log whose lines may come from several devices. Appends go
 * through AppendNext, which holds the log's lock while it works out this device's next sequence
 * number and writes the line. Reading goes the other way: ParseEntry sorts a line into grade,
 * undo, rename, other or damaged, and ForEachMergedGrade puts the grades in one order, drops
 * repeats and undone ones, follows renames and hands the rest to a visitor such as ReplayMerged's
 * schedule. Marks kept beside the log in a second file decide whether a grade may still be cut off
 * or needs an undo line.
 */
#include "study/history.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include "base/failure.hpp"
#include "storage/delimited.hpp"
#include "storage/durable.hpp"
#include "storage/errno_failure.hpp"
#include "storage/line_log.hpp"
#include "study/missed_words.hpp"
#include "study/schedule.hpp"

namespace kestrane::study::history {

namespace {

// One field of a line, quotes still doubled inside.
struct Field {
  // A view, not a copy: the characters it points to must outlive the field.
  std::string_view text;
  bool quoted = false;
};

// Splits a line of quoted fields and bare numbers; false unless every field
// is whole and at most `most` of them.
bool SplitFields(std::string_view line, std::vector<Field>& out, std::size_t most) {
  out.clear();
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    // Checked before a field is read, so a line with exactly `most` fields passes and one more
    // fails.
    if (out.size() == most) return false;
    Field f;
    if (i < n && line[i] == '"') {
      auto quoted = console::ReadQuoted(line, i);
      if (!quoted) return false;
      f.quoted = true;
      f.text = quoted->text;
    } else {
      // A bare field also stops at a quote, so 12"x" fails at the comma test below instead of
      // being read as one field.
      std::size_t start = i;
      while (i < n && line[i] != ',' && line[i] != '"') ++i;
      f.text = line.substr(start, i - start);
    }
    out.push_back(f);
    // A line that ends just after a comma has gone round once more and gained an empty last field:
    // "a," gives "a" and "".
    if (i == n) return true;
    if (line[i] != ',') return false;
    ++i;
  }
}

std::optional<std::uint64_t> Number(std::string_view text) {
  // Nineteen digits stay below 2^64, so the sum cannot overflow. A number of twenty digits is
  // refused even where it would fit.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

// The stamp at the end of a stamped grade: ,"INSTANT","DEVICE",SEQUENCE.
// `rest` gets what comes before it.
bool StampAtEnd(std::string_view line, std::string_view& rest, std::string_view& instant,
                std::string_view& device, std::uint64_t& sequence, std::int64_t* at = nullptr) {
  // Works backwards from the last comma, so the fields in front need not be read to find the
  // stamp.
  std::size_t comma = line.rfind(',');
  if (comma == std::string_view::npos) return false;
  auto seq = Number(line.substr(comma + 1));
  if (!seq) return false;
  std::string_view head = line.substr(0, comma);
  // Takes one quoted field off the end of `head` and shortens it by that field and its comma. The
  // device must therefore be taken before the instant. The shortest field it accepts is ,"" and a
  // comma must stand in front.
  auto quoted = [&head](std::string_view& out) {
    if (head.size() < 3 || head.back() != '"') return false;
    std::size_t open = head.rfind('"', head.size() - 2);
    if (open == std::string_view::npos || open == 0 || head[open - 1] != ',') return false;
    out = head.substr(open + 1, head.size() - open - 2);
    head = head.substr(0, open - 1);
    return true;
  };
  if (!quoted(device) || !IsDeviceId(device)) return false;
  if (!quoted(instant)) return false;
  // An empty instant is a valid stamp, as CarriedLine writes it; `at` then keeps the value the
  // caller gave it.
  if (!instant.empty()) {
    auto when = ParseInstant(instant);
    if (!when) return false;
    if (at) *at = *when;
  }
  rest = head;
  sequence = *seq;
  return true;
}

bool IsDateStart(std::string_view line) {
  // A first field that opens with a digit marks a grade or a words line; the kinds that name
  // themselves in quotes, such as "undo", open with a letter.
  return line.size() > 2 && line[0] == '"' && line[1] >= '0' && line[1] <= '9';
}

std::string CsvText(std::string_view text) {
  return console::CsvQuoted(text);
}

std::string KindHead(std::string_view kind, std::time_t instant, std::string_view device,
                     std::uint64_t sequence) {
  // The four fields ParseEntry expects at the front of a named kind: kind, instant, device,
  // sequence. What belongs to the kind itself starts at the fifth.
  return CsvText(kind) + "," + CsvText(InstantText(instant)) + "," + CsvText(device) + "," +
         std::to_string(sequence);
}

// The highest sequence number after `device` in whole lines.
std::uint64_t HighestIn(std::string_view whole, const std::string& needle) {
  // A plain text search, not a parse, so the target device inside an undo line matches too. That
  // can only raise the result, and AppendNext needs a number above those used, not the tightest
  // one.
  std::uint64_t most = 0;
  for (std::size_t p = whole.find(needle); p != std::string_view::npos;
       p = whole.find(needle, p + 1)) {
    std::size_t d = p + needle.size(), e = d;
    while (e < whole.size() && whole[e] >= '0' && whole[e] <= '9') ++e;
    if (auto v = Number(whole.substr(d, e - d))) most = std::max(most, *v);
  }
  return most;
}

std::string Needle(std::string_view device) {
  // The quotes and the comma are part of the needle, so the digits that follow a match are the
  // sequence number.
  return "\"" + std::string(device) + "\",";
}

// The highest sequence number of `device` in the log, read from `from` on.
std::uint64_t HighestSequence(int fd, std::string_view device, std::uint64_t from,
                              std::uint64_t size) {
  // Reads blocks of at most 1 MiB and searches whole lines only. What follows a block's last line
  // end is carried into the next block, so an id or a number split between two blocks is still
  // seen in one piece.
  const std::string needle = Needle(device);
  std::uint64_t most = 0;
  std::string block;
  std::string carry;
  for (std::uint64_t at = from; at < size;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, 1 << 20));
    block.resize(want);
    long got = console::ReadFully(fd, block.data(), want, static_cast<off_t>(at));
    if (got <= 0) break;
    block.resize(static_cast<std::size_t>(got));
    at += static_cast<std::uint64_t>(got);
    std::string text = carry + block;
    std::size_t keep = text.rfind('\n');
    keep = keep == std::string::npos ? 0 : keep + 1;
    most = std::max(most, HighestIn(std::string_view(text.data(), keep), needle));
    carry = text.substr(keep);
  }
  return most;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  // "LOG" gives ".", "/LOG" gives "/" and "a/LOG" gives "a", so a file name can be joined on with
  // a slash in each case.
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsDeviceId(std::string_view text) {
  // The alphabet has no quote or comma, which lets an id be searched for as plain text and be
  // found at fixed places from a line's end.
  if (text.size() != 10) return false;
  for (char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7'))) return false;
  return true;
}

std::string DeviceId(const std::string& directory, bool create) {
  const std::string path = directory + "/" + DeviceFileName;
  // A pass returns the id it read, raises, or makes the file and goes round to read it back. The
  // limit ends the loop should the file keep vanishing in between.
  for (int tries = 0; tries < 20; ++tries) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      char buf[64] = {};
      long n = console::ReadFully(fd, buf, sizeof buf - 1, 0);
      ::close(fd);
      std::string_view text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
      // Just the first ten characters count, so the line end written after the id does not matter.
      if (text.size() >= 10 && IsDeviceId(text.substr(0, 10)))
        return std::string(text.substr(0, 10));
      console::RaiseError(console::failure::DeviceIOError,
                          std::string(DeviceFileName) + " does not hold a device id");
    }
    if (errno != ENOENT) console::RaiseErrno(errno, "open", DeviceFileName, path);
    // Callers that merely read get an empty id and leave the directory as it was.
    if (!create) return {};
    // A new id, written whole to a file of our own and linked to its name:
    // the name never holds a part of an id, and of two programs making one
    // at once, one wins and both use its id.
    unsigned char random[10];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
      console::RaiseErrno(errno ? errno : EIO, "write", DeviceFileName, path);
    static const char* const letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string id;
    // 256 is a multiple of 32, so the remainder favours no letter. The letters are those
    // IsDeviceId accepts.
    for (unsigned char r : random) id += letters[r % 32];
    std::string temp = path;
    temp += "." + std::to_string(::getpid());
    temp += "." + id + ".new";
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (out < 0) console::RaiseErrno(errno, "open", DeviceFileName, temp);
    int err = console::WriteFully(out, id + "\r\n", 0);
    // The data is synced before the link gives it its real name, so after a crash the name should
    // not stand for an empty file.
    if (err == 0) err = console::SyncData(out);
    ::close(out);
    // EEXIST is no error here: another program's id came first, and the next pass reads that one.
    if (err == 0 && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) err = errno;
    ::unlink(temp.c_str());
    if (err != 0) console::RaiseErrno(err, "write", DeviceFileName, path);
    // Syncs the directory as well, since the new name is an entry there and not part of the file's
    // data.
    console::SyncDirectoryOf(path);
  }
  console::RaiseError(console::failure::DeviceIOError,
                      std::string(DeviceFileName) + " cannot be made");
}

std::string InstantText(std::time_t t) {
  std::tm u{};
  gmtime_r(&t, &u);
  char buf[96];
  // UTC, 20 characters for a four-digit year: time 0 gives "1970-01-01T00:00:00Z". StampedDevice
  // looks for an instant of that length.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", u.tm_year + 1900, u.tm_mon + 1,
                u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec);
  return buf;
}

std::optional<std::int64_t> ParseInstant(std::string_view s) {
  // The length test comes first, as the fixed positions below are read without further checks.
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
    return std::nullopt;
  auto two = [&](std::size_t at, int& v) {
    if (s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return false;
    v = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return true;
  };
  int c, y, mo, d, h, mi, se;
  // A second of 60 passes, as a leap second is written so.
  if (!two(0, c) || !two(2, y) || !two(5, mo) || !two(8, d) || !two(11, h) || !two(14, mi) ||
      !two(17, se) || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60)
    return std::nullopt;
  long offset = 0;
  std::string_view zone = s.substr(19);
  if (zone != "Z") {
    int oh, om;
    // The length is tested before two() reads the offset's digits at 20 and 23, which keeps both
    // inside the text.
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !two(20, oh) ||
        !two(23, om) || oh > 23 || om > 59)
      return std::nullopt;
    // Subtracted at the end, so that one moment written in two zones compares equal:
    // 12:00:00+02:00 is 43200 - 7200 = 36000 seconds into the day, the same as 10:00:00Z.
    offset = (oh * 3600L + om * 60L) * (zone[0] == '-' ? -1 : 1);
  }
  std::int64_t days = DayNumber(c * 100 + y, mo, d);
  return days * 86400 + h * 3600L + mi * 60L + se - offset;
}

Entry ParseEntry(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // The early returns below hand this back as it stands or as far as it was filled, so `kind` is
  // set only once a line has earned it.
  Entry e;
  if (IsDateStart(line)) {
    // A stamp at the end first: found from the end without reading the
    // rest, and the seven fields before it read once.
    std::string_view rest, instant, device;
    std::uint64_t seq = 0;
    std::int64_t when = 0;
    if (StampAtEnd(line, rest, instant, device, seq, &when)) {
      auto f = ParseReviewFields(rest);
      // With a stamp found, unreadable fields before it settle the matter; the line is not tried
      // again as an unstamped grade.
      if (!f) return e;
      e.kind = Entry::Grade;
      e.grade = f;
      e.device = device;
      e.sequence = seq;
      // A carried line has a device and a sequence number but no instant, so it counts as not
      // stamped.
      e.stamped = !instant.empty();
      e.instant = when;
      return e;
    }
    // No stamp: the grade is read from the whole line and `device` stays empty, which
    // ForEachMergedGrade takes to mean this device.
    if (auto f = ParseReviewFields(line)) {
      e.kind = Entry::Grade;
      e.grade = f;
    } else if (IsWordsLine(line)) {
      e.kind = Entry::Other;  // the words typing missed: read apart, carried as it is
    }
    return e;
  }
  // A line of a kind that names itself bare ("FSRS6,..."): another part of
  // the program reads it; here it is passed over, and carried as it is.
  if (!line.empty() && line[0] != '"') {
    std::size_t i = 0;
    while (i < line.size() && std::isalnum(static_cast<unsigned char>(line[i]))) ++i;
    if (i > 0 && i < line.size() && line[i] == ',') e.kind = Entry::Other;
    return e;
  }
  // Kept between calls so that a long log does not allocate a new vector for each line; one per
  // thread, so threads do not share it.
  thread_local std::vector<Field> fields;
  if (!SplitFields(line, fields, 32) || fields.size() < 4 || !fields[0].quoted ||
      fields[0].text.empty())
    return e;
  auto instant = ParseInstant(fields[1].text);
  auto seq = Number(fields[3].text);
  // Unlike a grade's stamp, a named kind must have a real instant: ParseInstant refuses an empty
  // one.
  if (!instant || !IsDeviceId(fields[2].text) || !seq) return e;
  e.stamped = true;
  e.instant = *instant;
  e.device = fields[2].text;
  e.sequence = *seq;
  // Set before the kind is looked at, so a kind not known here is passed over with its stamp
  // filled in and is not counted as damaged.
  e.kind = Entry::Other;
  const std::string_view kind = fields[0].text;
  if (kind == "undo") {
    auto target = fields.size() == 6 ? Number(fields[5].text) : std::nullopt;
    if (!target || !IsDeviceId(fields[4].text)) return e;  // passed over
    e.kind = Entry::Undo;
    e.targetDevice = fields[4].text;
    e.targetSequence = *target;
  } else if (kind == "rename") {
    // The PAK names must be there, but the references may be empty: that is how a whole PAK is
    // renamed.
    if (fields.size() != 8 || fields[4].text.empty() || fields[6].text.empty()) return e;
    e.kind = Entry::Rename;
    e.from[0] = console::Undoubled(fields[4].text);
    e.from[1] = console::Undoubled(fields[5].text);
    e.to[0] = console::Undoubled(fields[6].text);
    e.to[1] = console::Undoubled(fields[7].text);
  }
  return e;
}

std::optional<std::vector<std::string>> KindFields(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (IsDateStart(line)) return std::nullopt;
  std::vector<Field> fields;
  if (!SplitFields(line, fields, 64) || fields.size() < 4) return std::nullopt;
  std::vector<std::string> out;
  // Starts after the four head fields, so index 0 is the first field of the kind's own.
  for (std::size_t i = 4; i < fields.size(); ++i) out.push_back(console::Undoubled(fields[i].text));
  return out;
}

std::optional<std::string_view> StampedDevice(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!IsDateStart(line)) {
    Entry e = ParseEntry(line);
    // No value means a damaged line; an empty view means a sound line that names no device.
    if (e.kind == Entry::Damaged) return std::nullopt;
    return e.device;
  }
  // From the end, at the places the stamp's fields take:
  // ...,"INSTANT","DEVICE",SEQUENCE with an instant of 20, 25 or no
  // characters (its shape is checked on replay).
  std::size_t comma = line.size();
  // Walks back over the sequence number. On leaving, `comma` is one past the comma itself, so it
  // equals the line's length when there are no digits.
  for (std::size_t digits = 0; comma > 0 && digits <= 20; ++digits) {
    const char c = line[comma - 1];
    if (c == ',') break;
    if (c < '0' || c > '9') return std::nullopt;
    --comma;
  }
  // Sixty characters at least keep the fixed positions below, at both ends of the line, within it.
  if (comma < 60 || comma == line.size() || line[comma - 1] != ',') return std::nullopt;
  const std::size_t close = comma - 2;  // the device's closing quote
  if (line[close] != '"' || line[close - 11] != '"' || line[close - 12] != ',' ||
      line[close - 13] != '"')
    return std::nullopt;
  const std::string_view device = line.substr(close - 10, 10);
  if (!IsDeviceId(device)) return std::nullopt;
  bool instant = false;
  // The instant's closing quote is at close - 13, so n characters put its opening quote at close -
  // 14 - n. For n = 20 that is close - 34, with the comma at close - 35.
  for (std::size_t n : {std::size_t{20}, std::size_t{25}, std::size_t{0}})
    if (close >= 16 + n && line[close - 14 - n] == '"' && line[close - 15 - n] == ',') {
      instant = true;
      break;
    }
  // The front of the line is checked by place too: ten characters between quotes at 0 and 11, then
  // eight between quotes at 13 and 22.
  if (!instant || line[11] != '"' || line[12] != ',' || line[13] != '"' || line[22] != '"')
    return std::nullopt;
  return device;
}

std::optional<Origin> OriginOf(std::string_view line) {
  Entry e = ParseEntry(line);
  // A grade written without a stamp has no device and so no origin here, though it is a sound
  // line.
  if (e.kind == Entry::Damaged || e.device.empty()) return std::nullopt;
  return Origin{std::string(e.device), e.sequence, e.stamped};
}

std::string CarriedLine(std::string_view legacyLine, std::string_view device, std::uint64_t place) {
  if (!legacyLine.empty() && legacyLine.back() == '\r') legacyLine.remove_suffix(1);
  // The empty instant marks the line as carried: place 4 of device ABCDEFGHIJ ends in
  // ,"","ABCDEFGHIJ",4. To be recognised as a repeat of the bare line, `place` must be the number
  // ForEachMergedGrade gives that line, counting from 0 the grades without a device.
  return std::string(legacyLine) + ",\"\"," + CsvText(device) + "," + std::to_string(place) +
         "\r\n";
}

std::string StampedLine(const ReviewLine& line, std::time_t instant, std::string_view device,
                        std::uint64_t sequence) {
  // The stamp goes behind the plain review line, so StampAtEnd can take it off and leave text the
  // plain parser reads.
  std::string text = FormatReviewLine(line);
  text.resize(text.size() - 2);  // its CR LF
  return text + "," + CsvText(InstantText(instant)) + "," + CsvText(device) + "," +
         std::to_string(sequence) + "\r\n";
}

std::string UndoLine(std::time_t instant, std::string_view device, std::uint64_t sequence,
                     std::string_view targetDevice, std::uint64_t targetSequence) {
  // The undo has a sequence number of its own; the last two fields name the grade it takes back.
  return KindHead("undo", instant, device, sequence) + "," + CsvText(targetDevice) + "," +
         std::to_string(targetSequence) + "\r\n";
}

std::string RenameLine(std::time_t instant, std::string_view device, std::uint64_t sequence,
                       std::string_view fromPak, std::string_view fromReference,
                       std::string_view toPak, std::string_view toReference) {
  return KindHead("rename", instant, device, sequence) + "," + CsvText(fromPak) + "," +
         CsvText(fromReference) + "," + CsvText(toPak) + "," + CsvText(toReference) + "\r\n";
}

Written AppendNext(const std::string& path,
                   std::string (*make)(const void*, std::string_view, std::uint64_t),
                   const void* context) {
  Written w;
  // Makes the id file when there is none, and from then on UsesMergedOrder is true for this
  // directory.
  w.device = DeviceId(DirectoryOf(path), true);
  int fd = console::OpenForAppend(path, ReviewLogName);
  // Held from before the size is read until the line is synced. Without it two programs could take
  // the same sequence number or the same offset.
  console::FileLock lock(fd, true);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    lock.Release();
    ::close(fd);
    console::RaiseErrno(err, "stat", ReviewLogName, path);
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // Where the last append of this program left off: only what others added
  // since is read for the highest sequence.
  static std::mutex mutex;
  static struct {
    std::string path, device;
    ino_t inode = 0;
    std::uint64_t scanned = 0, highest = 0;
  } seen;
  std::uint64_t highest = 0;
  {
    std::lock_guard<std::mutex> hold(mutex);
    std::uint64_t from = 0;
    // Path, device and inode must all match; a log replaced by another file under the same name is
    // read from its start.
    if (seen.path == path && seen.device == w.device && seen.inode == st.st_ino) {
      // The log may have shrunk since, as when TakeBackGrade cut it. The remembered highest number
      // is kept, so the number cut away is not handed out again from this memory.
      from = std::min(seen.scanned, size);
      highest = seen.highest;
    }
    highest = std::max(highest, HighestSequence(fd, w.device, from, size));
  }
  // Numbers start at 1 for a device the log does not yet hold.
  w.sequence = highest + 1;
  w.appended.offset = size;
  char last = '\n';
  // A log that does not end in a line feed has a torn last line, which is closed first. The tab
  // spoils a number cut short: the 1 left of a 12 becomes "1" and a tab, which Number refuses.
  // These bytes count as part of the append, so taking it back removes them too.
  if (size > 0 && console::ReadFully(fd, &last, 1, static_cast<off_t>(size - 1)) == 1 &&
      last != '\n')
    w.appended.bytes = "\t\r\n";
  w.appended.bytes += make(context, w.device, w.sequence);
  int err = console::WriteFully(fd, w.appended.bytes, -1);
  if (err == 0) err = console::SyncData(fd);
  if (err != 0) {
    // Cuts away whatever part of the line was written. The lock is still held, so nobody else's
    // line can lie behind the old end.
    [[maybe_unused]] int r = ::ftruncate(fd, static_cast<off_t>(size));
    lock.Release();
    ::close(fd);
    console::RaiseErrno(err, "write", ReviewLogName, path);
  }
  {
    std::lock_guard<std::mutex> hold(mutex);
    seen.path = path;
    seen.device = w.device;
    seen.inode = st.st_ino;
    // Updated after a successful write only, and the scan next time starts right behind this
    // append.
    seen.scanned = size + w.appended.bytes.size();
    // A line made of several takes the numbers after the first too.
    seen.highest = std::max(w.sequence, HighestIn(w.appended.bytes, Needle(w.device)));
  }
  lock.Release();
  ::close(fd);
  return w;
}

Written AppendGrade(const std::string& path, const ReviewLine& line, std::string_view after) {
  // A copy, since mktime rewrites the fields it is given; -1 lets it work out whether daylight
  // saving time applies.
  std::tm local = line.when;
  local.tm_isdst = -1;
  std::time_t instant = std::mktime(&local);
  return AppendStamped(path, [&](std::string_view device, std::uint64_t sequence) {
    // `after` goes out in the same write as the grade, under the same lock, so no other program's
    // line can come between them.
    return StampedLine(line, instant, device, sequence) + std::string(after);
  });
}

namespace {

// The number of the last mark `kind` of REVIEW.DAT in SYNC.DAT.
std::optional<std::uint64_t> LastMark(const std::string& logPath, std::string_view kind) {
  std::optional<std::uint64_t> found;
  const std::string state = DirectoryOf(logPath) + "/" + SyncStateName;
  std::vector<Field> fields;
  LogLines lines(state);
  std::string_view line;
  while (lines.Next(line)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!SplitFields(line, fields, 8) || fields.size() < 3) continue;
    if (fields[0].text != kind || fields[1].text != ReviewLogName) continue;
    // Marks are appended, never replaced, so the last one that matches holds.
    if (auto v = Number(fields[2].text)) found = *v;
  }
  return found;
}

}  // namespace

std::uint64_t ExportedUpTo(const std::string& logPath) {
  // With no mark the answer is 0, and no offset counts as carried away.
  return LastMark(logPath, "export").value_or(0);
}

bool KnownUnordered(const std::string& logPath) {
  auto from = LastMark(logPath, "unordered");
  struct stat st {};
  // The mark holds only while the log reaches beyond it: with a mark at 500, a log of 500 bytes is
  // not known to be unordered, one of 501 is.
  return from && ::stat(logPath.c_str(), &st) == 0 &&
         static_cast<std::uint64_t>(st.st_size) > *from;
}

void NoteUnordered(const std::string& logPath, std::uint64_t offset, bool create) {
  const std::string state = DirectoryOf(logPath) + "/" + SyncStateName;
  struct stat st {};
  // Without `create`, a directory that has no state file does not get one just for this note.
  if (!create && ::stat(state.c_str(), &st) != 0) return;
  auto from = LastMark(logPath, "unordered");
  if (from && ::stat(logPath.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= *from)
    return;  // known already, of this log
  console::AppendLine(
      state, SyncStateName,
      "\"unordered\",\"" + std::string(ReviewLogName) + "\"," + std::to_string(offset) + "\r\n");
}

bool TakeBackGrade(const std::string& path, const Written& written) {
  try {
    // Cut while it is the log's end and was never carried away, both seen
    // under the log's lock (a sync carries lines away under it too).
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      console::FileLock lock(fd, true);
      struct stat st {};
      const auto& a = written.appended;
      // Three things must hold: a regular file, nothing after our bytes, and no export past their
      // start. For 80 bytes written at 1000, the size must be 1080 and the export mark at most
      // 1000.
      bool cut = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                 static_cast<std::uint64_t>(st.st_size) == a.offset + a.bytes.size() &&
                 ExportedUpTo(path) <= a.offset;
      if (cut) {
        // The right size alone does not prove that the bytes are ours, so they are read back and
        // compared before the cut.
        std::string now(a.bytes.size(), '\0');
        cut = console::ReadFully(fd, now.data(), now.size(), static_cast<off_t>(a.offset)) ==
                  static_cast<long>(now.size()) &&
              now == a.bytes && ::ftruncate(fd, static_cast<off_t>(a.offset)) == 0;
      }
      if (cut) [[maybe_unused]]
        int synced = console::SyncData(fd);
      // Released before the undo below is appended, because AppendNext takes the log's lock for
      // itself.
      lock.Release();
      ::close(fd);
      if (cut) return true;
    }
    const std::time_t now = std::time(nullptr);
    // The grade can no longer be cut, so it stays in the log and a line naming its device and
    // number cancels it on replay.
    Written undo = AppendStamped(path, [&](std::string_view device, std::uint64_t sequence) {
      return UndoLine(now, device, sequence, written.device, written.sequence);
    });
    NoteUnordered(path, undo.appended.offset, false);
    return true;
  } catch (const console::Failure&) {
    return false;
  }
}

bool UsesMergedOrder(const std::string& path) {
  struct stat st {};
  // The id file is the switch: it is there once a line has been appended through AppendNext.
  return ::stat((DirectoryOf(path) + "/" + DeviceFileName).c_str(), &st) == 0;
}

void ForEachMergedGrade(const std::string& path, const GradeVisitor& each, ReplayCounts* counts) {
  // Reading makes no id. Where there is none, the grades without a device share the empty one.
  const std::string local = DeviceId(DirectoryOf(path), false);
  // A grade as little as its place in the order and its replay need: the
  // log is read once, in blocks, and only these are held and sorted, each
  // verse's names once.
  struct Item {
    // 0 for a grade that is not stamped.
    std::int64_t instant;
    std::uint64_t sequence;
    std::uint32_t device;  // its rank among the devices, by id
    std::uint32_t verse;   // in `verses`
    std::int32_t day, secondOfDay, seconds;
    std::uint8_t way, grade;
    bool stamped;
  };
  struct Renamed {
    std::int64_t instant;
    std::string device;
    std::uint64_t sequence;
    std::pair<std::string, std::string> from, to;
  };
  std::vector<Item> items;
  std::vector<Renamed> renames;
  // Gathered over the whole log before it is used, so an undo works even when it stands before its
  // grade.
  std::set<std::pair<std::string, std::uint64_t>> undone;
  std::map<std::string, std::uint32_t, std::less<>> devices;
  std::vector<std::pair<std::string, std::string>> verses;  // PAK, reference undoubled
  std::unordered_map<std::string, std::uint32_t> verseIndex;
  std::string verseKey;
  ReplayCounts c;
  std::uint64_t place = 0;
  LogLines lines(path);
  std::string_view line;
  while (lines.Next(line)) {
    ++c.lines;
    Entry e = ParseEntry(line);
    if (e.kind == Entry::Damaged) {
      ++c.damaged;
      continue;
    }
    if (e.kind == Entry::Undo) undone.insert({std::string(e.targetDevice), e.targetSequence});
    // A rename to the same name is dropped, as it would send `resolve` round in place.
    if (e.kind == Entry::Rename && (e.from[0] != e.to[0] || e.from[1] != e.to[1]))
      renames.push_back({e.instant,
                         std::string(e.device),
                         e.sequence,
                         {e.from[0], e.from[1]},
                         {e.to[0], e.to[1]}});
    if (e.kind != Entry::Grade) continue;
    if (e.device.empty()) {
      e.device = local;
      // Only grades without a device advance `place`, so the number depends on their order alone
      // and not on the lines merged in between.
      e.sequence = place++;
    }
    auto d = devices.find(e.device);
    if (d == devices.end())
      d = devices.emplace(std::string(e.device), static_cast<std::uint32_t>(devices.size())).first;
    const ReviewFields& f = *e.grade;
    verseKey.assign(f.pak);
    // The separator keeps the pair apart: "A" with "BC" and "AB" with "C" would otherwise share a
    // key.
    verseKey += '\x1f';
    verseKey.append(f.reference);
    auto v = verseIndex.find(verseKey);
    if (v == verseIndex.end()) {
      v = verseIndex.emplace(verseKey, static_cast<std::uint32_t>(verses.size())).first;
      verses.emplace_back(std::string(f.pak), f.referenceHasQuotes ? console::Undoubled(f.reference)
                                                                   : std::string(f.reference));
    }
    items.push_back({e.stamped ? e.instant : 0, e.sequence, d->second, v->second,
                     static_cast<std::int32_t>(f.day), f.secondOfDay,
                     static_cast<std::int32_t>(f.seconds), static_cast<std::uint8_t>(f.way),
                     static_cast<std::uint8_t>(f.grade), e.stamped});
  }
  // Devices ranked by their ids, so the order is the same on every device.
  std::vector<std::uint32_t> rank(devices.size());
  std::vector<std::string_view> ids(devices.size());
  {
    std::uint32_t r = 0;
    // The map runs in order of id, while `index` is the order of first sight. If B was seen first
    // and A second, A has index 1 and rank 0, and B has index 0 and rank 1.
    for (const auto& [id, index] : devices) {
      rank[index] = r++;
      ids[index] = id;
    }
  }
  for (Item& it : items) it.device = rank[it.device];
  std::vector<std::string_view> byRank(devices.size());
  for (std::size_t i = 0; i < ids.size(); ++i) byRank[rank[i]] = ids[i];
  // Grades that are not stamped come first, having no instant to compare. The order rests on the
  // stamps and not on places in the file, and copies of one grade end up side by side for the
  // repeat check below.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.stamped != b.stamped) return !a.stamped;
    if (a.instant != b.instant) return a.instant < b.instant;
    if (a.device != b.device) return a.device < b.device;
    return a.sequence < b.sequence;
  });
  // Where renamed cards went, the renames taken in their order.
  std::stable_sort(renames.begin(), renames.end(), [](const Renamed& a, const Renamed& b) {
    if (a.instant != b.instant) return a.instant < b.instant;
    if (a.device != b.device) return a.device < b.device;
    return a.sequence < b.sequence;
  });
  std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> renamed;
  for (const auto& r : renames) {
    // One PAK renamed on two devices: the name ranked first follows the one
    // ranked last (as kestrane sync takes its cards).
    if (r.from.second.empty() && r.to.second.empty())
      if (auto before = renamed.find(r.from); before != renamed.end() && before->second != r.to)
        renamed[before->second] = r.to;
    // A later rename of the same name replaces the earlier one, which is why the list is sorted
    // first.
    renamed[r.from] = r.to;
    // A card named back: the new name is where its history lies now.
    auto back = renamed.find(r.to);
    // A to B and then B to A would leave a circle. Dropping A to B leaves B to A, so both names
    // lead to A.
    if (back != renamed.end() && back->second == r.from) renamed.erase(back);
  }
  auto resolve = [&renamed](std::string& pak, std::string& reference) {
    // Follows chains of renames: with PAK A renamed to B and then card 1 of B to 2, card 1 of A
    // goes to B 1 and on to B 2. The limit of 64 steps ends any circle that is left.
    for (int step = 0; step < 64 && !renamed.empty(); ++step) {
      auto card = renamed.find({pak, reference});
      // A rename of the card itself goes before one of its PAK. The second test sets aside a PAK's
      // own entry, whose reference is empty.
      if (card != renamed.end() && !card->second.second.empty()) {
        pak = card->second.first;
        reference = card->second.second;
        continue;
      }
      auto whole = renamed.find({pak, std::string()});  // a PAK renamed
      if (whole == renamed.end()) break;
      pak = whole->second.first;
    }
  };
  std::string pak, reference, device;
  const Item* previous = nullptr;
  for (const Item& it : items) {
    const bool repeat = previous && previous->stamped == it.stamped &&
                        previous->device == it.device && previous->sequence == it.sequence &&
                        previous->instant == it.instant;
    // Set before a repeat is skipped, so a third copy is compared as well.
    previous = &it;
    if (repeat) continue;
    // An undo reaches stamped grades only; a carried or bare grade with the same number is left
    // alone.
    if (it.stamped && !undone.empty()) {
      device.assign(byRank[it.device]);
      if (undone.count({device, it.sequence})) continue;
    }
    const auto& [itsPak, itsReference] = verses[it.verse];
    // Rebuilt from the few values kept, as the line it came from is long gone by now.
    ReviewFields f{};
    f.day = it.day;
    f.secondOfDay = it.secondOfDay;
    f.way = static_cast<Way>(it.way);
    f.grade = static_cast<fsrs::Grade>(it.grade);
    f.seconds = it.seconds;
    f.referenceHasQuotes = false;
    if (renamed.empty()) {
      f.pak = itsPak;
      f.reference = itsReference;
      each(itsPak, itsReference, f);
      continue;
    }
    pak = itsPak;
    reference = itsReference;
    resolve(pak, reference);
    // These view strings that the next round overwrites, so a visitor must copy the names it wants
    // to keep.
    f.pak = pak;
    f.reference = reference;
    each(pak, reference, f);
  }
  // Written once at the end; `lines` includes the damaged ones.
  if (counts) *counts = c;
}

std::optional<Stamp> StampOf(std::string_view line) {
  Stamp s;
  std::string_view instant;
  // Looks at the stamp alone: the fields in `rest` are not checked here.
  if (!StampAtEnd(line, s.rest, instant, s.device, s.sequence, &s.instant)) return std::nullopt;
  s.stamped = !instant.empty();
  return s;
}

Schedule ReplayMerged(const std::string& path, const fsrs::Parameters& p, ReplayCounts* counts) {
  Schedule s(p);
  ForEachMergedGrade(
      path,
      [&s](std::string_view pak, std::string_view reference, const ReviewFields& f) {
        // The schedule works in whole days, so the time of day and the seconds taken are not
        // passed on.
        s.Apply(pak, reference, f.way, f.day, f.grade);
      },
      counts);
  return s;
}

std::optional<ReviewLine> ParseGradeLine(std::string_view line) {
  Entry e = ParseEntry(line);
  if (e.kind != Entry::Grade) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (e.device.empty()) return ParseReviewLine(line);
  std::string_view rest, instant, device;
  std::uint64_t seq = 0;
  // The result needs no test: ParseEntry sets a grade's device only when it has found this same
  // stamp.
  StampAtEnd(line, rest, instant, device, seq);
  return ParseReviewLine(rest);
}

}  // namespace kestrane::study::history
