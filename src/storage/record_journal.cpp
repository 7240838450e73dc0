/*
 * Stores a record write that is under way in a small checksummed file, and plays it back when the
 * write was cut short. WriteJournal saves the entry under the first usable name, the caller then
 * changes the record file and calls RemoveJournal. RecoverFromJournal later looks through the same
 * names and writes again what passes the checks of owner, checksum and fit. The order is what
 * counts: journal on disk, then record written and synced, then journal removed. Nothing here
 * takes a lock, so the caller must hold the record file's.
 */
#include "storage/record_journal.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/notes.hpp"
#include "storage/durable.hpp"

namespace kestrane::console {

namespace {

// "KJNL", the offset (8 bytes), the length (4), the bytes, then a 64-bit
// FNV-1a checksum of everything before it; all numbers little-endian.
constexpr std::string_view Magic = "KJNL";
constexpr std::size_t HeadSize = 4 + 8 + 4;
constexpr std::size_t MaxBytes = 1 << 16;

std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t h = 1469598103934665603ull;
  // Read as unsigned: a signed char of 0x80 or more would spread its sign over the high bits and
  // change the sum.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Lowest byte first: 300 in 4 bytes is 2C 01 00 00.
void PutNumber(std::string& out, std::uint64_t v, int size) {
  for (int i = 0; i < size; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Starts at the highest byte and shifts down to the lowest, undoing PutNumber. It checks no
// bounds, so the caller must know that `at + size` lies within the text.
std::uint64_t GetNumber(std::string_view in, std::size_t at, int size) {
  std::uint64_t v = 0;
  for (int i = size; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
  return v;
}

}  // namespace

// Links are resolved first, so programs that reach one file through different links meet at one
// journal. "/d/A.PAK" gives "/d/.A.PAK.jnl"; when the path can't be resolved it is used as given.
std::string JournalPathFor(const std::string& path) {
  char real[PATH_MAX];
  std::string at = ::realpath(path.c_str(), real) ? std::string(real) : path;
  auto slash = at.rfind('/');
  at.insert(slash == std::string::npos ? 0 : slash + 1, ".");
  return at + ".jnl";
}

// For user 1000, "/d/.A.PAK.jnl" also gives "/d/.A.PAK.1000.jnl". Writing and recovery both take
// their names from here; a name known to the writer alone would never be replayed.
std::vector<std::string> JournalNames(const std::string& journal) {
  std::string own = journal;
  const std::string suffix = ".jnl";
  if (own.ends_with(suffix)) own.resize(own.size() - suffix.size());
  own += "." + std::to_string(::geteuid()) + suffix;
  return {journal, own};
}

namespace {

// Opens `name` to write a journal into: created anew, or a plain file of the
// running user's or `owner`'s with one name, emptied; -1 with errno set
// otherwise (EEXIST for a name held by another user, a link or the like).
int OpenToWrite(const std::string& name, uid_t owner, bool& created) {
  const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  created = false;
  // O_EXCL makes this succeed only for a new file. It stays private to the user until WriteJournal
  // sets its mode.
  int fd = ::open(name.c_str(), flags | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    created = true;
    return fd;
  }
  if (errno != EEXIST) return -1;
  struct stat named {};
  if (::lstat(name.c_str(), &named) != 0) return -1;
  // Asked twice: of the name before it is opened, and of the descriptor after.
  auto ours = [&](const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 &&
           (st.st_uid == ::geteuid() || st.st_uid == owner);
  };
  if (!ours(named)) {
    errno = EEXIST;
    return -1;
  }
  // Opened without O_TRUNC, since nothing may be emptied before the descriptor is known to be the
  // file just looked at.
  fd = ::open(name.c_str(), flags);
  if (fd < 0) return -1;
  struct stat open {};
  // The name may have passed to another file between lstat and open, so inode and device must
  // agree. The truncation stands last in the chain and runs only when the other tests have passed.
  if (::fstat(fd, &open) != 0 || !ours(open) || open.st_ino != named.st_ino ||
      open.st_dev != named.st_dev || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    errno = EEXIST;
    return -1;
  }
  return fd;
}

}  // namespace

int WriteJournal(const std::string& journal, const JournalEntry& entry, mode_t mode,
                 std::string* used, uid_t owner) {
  std::string text(Magic);
  PutNumber(text, entry.offset, 8);
  PutNumber(text, entry.bytes.size(), 4);
  text += entry.bytes;
  // The sum is taken before its own 8 bytes are added, so it covers head and bytes. A 100-byte
  // record makes a journal of 20 + 100 + 8 = 128 bytes.
  PutNumber(text, Checksum(text), 8);

  int fd = -1;
  bool created = false;
  std::string name;
  for (const std::string& candidate : JournalNames(journal)) {
    fd = OpenToWrite(candidate, owner, created);
    if (fd >= 0) {
      name = candidate;
      break;
    }
    // Only a name that is held sends the loop to the next one; another error, such as a directory
    // that can't be written, goes back to the caller at once.
    if (errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  // A reused journal keeps the mode it has. For a new one fchmod sets the data file's read and
  // write bits whatever the umask, and leaves out execute and set-id bits.
  if (created) ::fchmod(fd, mode & 0666);
  int err = WriteFully(fd, text, 0);
  if (err == 0) err = SyncData(fd);
  ::close(fd);
  if (err != 0) {
    RemoveJournal(name);
    return err;
  }
  // The journal's name must be durable before the file is touched.
  if (created) SyncDirectoryOf(name);
  if (used) *used = name;
  return 0;
}

std::optional<JournalEntry> ParseJournal(std::string_view text) {
  // Anything under 28 bytes is refused first, so the reads of the length at byte 12 and the offset
  // at byte 4 stay inside the text. An empty journal ends here too.
  if (text.size() < HeadSize + 8 || text.substr(0, 4) != Magic) return std::nullopt;
  const std::size_t length = GetNumber(text, 12, 4);
  // The size must match exactly: a missing tail and extra bytes are both refused.
  if (length > MaxBytes || text.size() != HeadSize + length + 8) return std::nullopt;
  if (GetNumber(text, HeadSize + length, 8) != Checksum(text.substr(0, HeadSize + length)))
    return std::nullopt;
  return JournalEntry{GetNumber(text, 4, 8), std::string(text.substr(HeadSize, length))};
}

std::optional<JournalEntry> ReadJournal(const std::string& journal) {
  int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string text;
  // The size is tested before the buffer is made. A file that is too large or not regular leaves
  // `text` empty, which ParseJournal takes as no entry.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::size_t>(st.st_size) <= HeadSize + MaxBytes + 8) {
    text.resize(static_cast<std::size_t>(st.st_size));
    long got = ReadFully(fd, text.data(), text.size(), 0);
    text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  }
  ::close(fd);
  return ParseJournal(text);
}

// With 100-byte records, an append to a damaged file of 250 bytes is journaled as 150 bytes at
// 250: it starts at the end and stops at 400, so it fits. The same bytes at 240 would not. A huge
// offset could wrap `end`, but it already fails `offset <= size`.
bool FitsRecordFile(const JournalEntry& entry, std::uint64_t size, int recordLength) {
  if (recordLength <= 0 || entry.bytes.empty()) return false;
  const auto record = static_cast<std::uint64_t>(recordLength);
  const std::uint64_t offset = entry.offset, end = offset + entry.bytes.size();
  return offset <= size && (offset % record == 0 || offset == size) && end % record == 0;
}

void RemoveJournal(const std::string& journal) {
  if (::unlink(journal.c_str()) == 0 || errno == ENOENT) return;
  int fd = ::open(journal.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) {
    // The emptying must reach the disk as well, or a power cut could bring the old entry back.
    SyncData(fd);
    ::close(fd);
  }
}

namespace {

// Gives "root (uid 0)", or just "uid 0" when the lookup fails or finds no name.
std::string UserName(uid_t uid) {
  std::vector<char> buf(4096);
  passwd pw{};
  passwd* found = nullptr;
  std::string id = "uid " + std::to_string(uid);
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
    return std::string(found->pw_name) + " (" + id + ")";
  return id;
}

std::string Kind(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "a link";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (!S_ISREG(st.st_mode)) return "not a plain file";
  return "a file";
}

void LeftAlone(const std::string& journal, const struct stat& st, const std::string& why) {
  Note("journal " + journal + " (" + Kind(st) + " owned by " + UserName(st.st_uid) +
       ") left alone, never replayed: " + why);
}

// Finishes the write of one journal, when it is to be trusted.
int RecoverOne(int fd, const std::string& journal, int recordLength) {
  struct stat named {};
  if (::lstat(journal.c_str(), &named) != 0) return 0;  // the usual case: nothing to finish
  // Taken anew for each journal, so the size tested below includes what an earlier replay added.
  struct stat file {};
  if (::fstat(fd, &file) != 0) return errno;
  if (!S_ISREG(named.st_mode)) {
    LeftAlone(journal, named,
              S_ISLNK(named.st_mode) ? "a link is never followed as a journal"
                                     : "a journal is a plain file");
    return 0;
  }
  if (named.st_uid != file.st_uid && named.st_uid != ::geteuid()) {
    LeftAlone(journal, named, "neither the record file's owner nor you wrote it");
    return 0;
  }
  if (named.st_nlink != 1) {
    LeftAlone(journal, named, "it has more than one name");
    return 0;
  }
  int jfd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (jfd < 0) return 0;
  struct stat open {};
  std::string text;
  // Compares the open file with the one whose owner and names were checked, as the name may have
  // changed hands in between.
  bool same = ::fstat(jfd, &open) == 0 && open.st_ino == named.st_ino &&
              open.st_dev == named.st_dev && S_ISREG(open.st_mode);
  if (same && static_cast<std::size_t>(open.st_size) <= HeadSize + MaxBytes + 8) {
    text.resize(static_cast<std::size_t>(open.st_size));
    long got = ReadFully(jfd, text.data(), text.size(), 0);
    text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  }
  ::close(jfd);
  if (!same) return 0;  // changed under us: looked at again next time
  if (auto entry = ParseJournal(text)) {
    if (!FitsRecordFile(*entry, static_cast<std::uint64_t>(file.st_size), recordLength)) {
      LeftAlone(journal, named,
                "its write (" + std::to_string(entry->bytes.size()) + " bytes at " +
                    std::to_string(entry->offset) + ") is not whole records within the file");
      return 0;
    }
    // Replaying is repeatable: the same bytes go to the same offset, so a replay that is itself
    // cut short can simply run again.
    int err = WriteFully(fd, entry->bytes, static_cast<off_t>(entry->offset));
    if (err == 0) err = SyncData(fd);
    if (err != 0) return err;  // kept for the next try
  }
  // Reached after a synced replay or for a torn journal. Removing it before the sync would give up
  // the only whole copy of the record.
  RemoveJournal(journal);
  return 0;
}

}  // namespace

int RecoverFromJournal(int fd, const std::string& journal, int recordLength) {
  // A record file without a path has no journal.
  if (journal.empty()) return 0;
  for (const std::string& name : JournalNames(journal))
    if (int err = RecoverOne(fd, name, recordLength)) return err;
  return 0;
}

}  // namespace kestrane::console
