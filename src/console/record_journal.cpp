/*
 * Saves one pending record write as a checksummed journal file and later replays it into the data
 * file. WriteJournal packs and syncs the entry; RecoverFromJournal takes it back through
 * ReadJournal, writes the bytes at their offset, syncs, and only then drops the journal. The
 * functions keep no state between calls, so the file on disk is all that passes from one to the
 * next.
 */
#include "console/record_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "console/durable.hpp"

namespace kestrane::console {

namespace {

// "KJNL", the offset (8 bytes), the length (4), the bytes, then a 64-bit
// FNV-1a checksum of everything before it; all numbers little-endian.
constexpr std::string_view Magic = "KJNL";
constexpr std::size_t HeadSize = 4 + 8 + 4;
// ReadJournal takes no file above 16 + 65536 + 8 = 65560 bytes, so an entry may carry at most
// 65536 bytes.
constexpr std::size_t MaxBytes = 1 << 16;

std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

void PutNumber(std::string& out, std::uint64_t v, int size) {
  for (int i = 0; i < size; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads from the highest byte down and checks no bounds: ReadJournal tests the text's size before
// it calls this.
std::uint64_t GetNumber(std::string_view in, std::size_t at, int size) {
  std::uint64_t v = 0;
  for (int i = size; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
  return v;
}

}  // namespace

std::string JournalPathFor(const std::string& path) {
  char real[PATH_MAX];
  // Resolving first lets a symbolic link and its target share one journal: /data/REC gives
  // /data/.REC.jnl. When resolving fails, the path is used as given.
  std::string at = ::realpath(path.c_str(), real) ? std::string(real) : path;
  auto slash = at.rfind('/');
  at.insert(slash == std::string::npos ? 0 : slash + 1, ".");
  return at + ".jnl";
}

int WriteJournal(const std::string& journal, const JournalEntry& entry, mode_t mode) {
  std::string text(Magic);
  PutNumber(text, entry.offset, 8);
  PutNumber(text, entry.bytes.size(), 4);
  text += entry.bytes;
  PutNumber(text, Checksum(text), 8);

  // O_TRUNC empties the journal at the open, so one still pending must be replayed before this is
  // called.
  const int flags = O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  // One left by another user is taken over, never created anew over theirs.
  int fd = ::open(journal.c_str(), flags);
  bool created = false;
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(journal.c_str(), flags | O_CREAT | O_EXCL, 0600);
    created = fd >= 0;
  }
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return EEXIST;
  }
  // Set after the open because the umask may narrow the mode given there.
  if (created) ::fchmod(fd, mode & 0666);
  int err = WriteFully(fd, text, 0);
  if (err == 0) err = SyncData(fd);
  ::close(fd);
  if (err != 0) {
    RemoveJournal(journal);
    return err;
  }
  // The journal's name must be durable before the file is touched.
  if (created) SyncDirectoryOf(journal);
  return 0;
}

std::optional<JournalEntry> ReadJournal(const std::string& journal) {
  int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::size_t>(st.st_size) <= HeadSize + MaxBytes + 8) {
    text.resize(static_cast<std::size_t>(st.st_size));
    long got = ReadFully(fd, text.data(), text.size(), 0);
    text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  }
  ::close(fd);
  // The shortest entry, with no bytes, takes 16 + 8 = 24. A failed read leaves the text empty and
  // ends here too.
  if (text.size() < HeadSize + 8 || std::string_view(text).substr(0, 4) != Magic)
    return std::nullopt;
  const std::size_t length = GetNumber(text, 12, 4);
  if (text.size() != HeadSize + length + 8) return std::nullopt;
  if (GetNumber(text, HeadSize + length, 8) !=
      Checksum(std::string_view(text).substr(0, HeadSize + length)))
    return std::nullopt;
  return JournalEntry{GetNumber(text, 4, 8), text.substr(HeadSize, length)};
}

void RemoveJournal(const std::string& journal) {
  if (::unlink(journal.c_str()) == 0 || errno == ENOENT) return;
  int fd = ::open(journal.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) {
    SyncData(fd);
    ::close(fd);
  }
}

int RecoverFromJournal(int fd, const std::string& journal) {
  if (journal.empty()) return 0;
  struct stat st {};
  if (::lstat(journal.c_str(), &st) != 0) return 0;  // the usual case: nothing to finish
  if (auto entry = ReadJournal(journal)) {
    // Replaying can be repeated: the same bytes go to the same offset, so a cut during recovery
    // only means another replay.
    int err = WriteFully(fd, entry->bytes, static_cast<off_t>(entry->offset));
    if (err == 0) err = SyncData(fd);
    if (err != 0) return err;  // kept for the next try
  }
  RemoveJournal(journal);
  return 0;
}

}  // namespace kestrane::console
