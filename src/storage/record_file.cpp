#include "storage/record_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/failure.hpp"
#include "storage/durable.hpp"
#include "storage/errno_failure.hpp"
#include "storage/record_journal.hpp"

namespace kestrane::console {

namespace {

constexpr int OpenFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Opens an existing file first, so a name that is a pipe or device is
// refused before anything waits on it; creates a missing one when asked.
// Returns -1 only for a missing file that was not to be created.
int OpenByName(const std::string& path, std::string_view name, bool create,
               int* readOnlyWhy = nullptr) {
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | OpenFlags);
    if (fd < 0 && errno == ENOENT) {
      struct stat lst {};
      if (::lstat(path.c_str(), &lst) == 0) {
        // A link to nothing: never create through it. Anything else was
        // made by another program just now.
        if (S_ISLNK(lst.st_mode))
          RaiseError(failure::PathFileAccessError, std::string(name) + " is a broken link");
        continue;
      }
      if (!create) return -1;
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | OpenFlags, 0666);
      if (fd >= 0) SyncDirectoryOf(path);
      if (fd < 0 && errno == EEXIST) continue;  // another program made it just now
    }
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
      // A PAK that may be read but not written can still be drilled; a
      // write is refused later for the reason given here.
      if (readOnlyWhy) *readOnlyWhy = errno;
      fd = ::open(path.c_str(), O_RDONLY | OpenFlags);
      if (fd < 0) RaiseErrno(errno == ENOENT ? EACCES : errno, "open", name, path);
    }
    if (fd < 0) RaiseErrno(errno, "open", name, path);
    RequireRegular(fd, name);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
  }
}

bool Writable(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) == O_RDWR;
}

}  // namespace

RandomFile RandomFile::Open(const std::string& path, std::string_view name, int recordLength) {
  int readOnlyWhy = 0;
  RandomFile f(OpenByName(path, name, true, &readOnlyWhy), std::string(name), recordLength, path);
  f.readOnlyWhy_ = readOnlyWhy;
  if (Writable(f.fd_)) {
    FileLock lock;
    f.LockCurrent(lock, true);
    if (int err = RecoverFromJournal(f.fd_, f.journal_, recordLength))
      RaiseErrno(err, "write", name, path);
  }
  return f;
}

RandomFile::RandomFile(int fd, std::string name, int recordLength, std::string path)
    : fd_(fd),
      name_(std::move(name)),
      recordLength_(recordLength),
      path_(std::move(path)),
      journal_(path_.empty() ? std::string() : JournalPathFor(path_)) {}

RandomFile::RandomFile(RandomFile&& o) noexcept
    : fd_(o.fd_),
      name_(std::move(o.name_)),
      recordLength_(o.recordLength_),
      path_(std::move(o.path_)),
      journal_(std::move(o.journal_)),
      readOnlyWhy_(o.readOnlyWhy_) {
  o.fd_ = -1;
}

RandomFile& RandomFile::operator=(RandomFile&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    name_ = std::move(o.name_);
    recordLength_ = o.recordLength_;
    path_ = std::move(o.path_);
    journal_ = std::move(o.journal_);
    readOnlyWhy_ = o.readOnlyWhy_;
    o.fd_ = -1;
  }
  return *this;
}

RandomFile::~RandomFile() {
  Close();
}

void RandomFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::uint64_t RandomFile::Length() const {
  if (fd_ < 0) RaiseError(failure::BadFileNameOrNumber, "file not open");
  struct stat st {};
  if (::fstat(fd_, &st) != 0) RaiseErrno(errno, "stat", name_);
  return static_cast<std::uint64_t>(st.st_size);
}

std::string RandomFile::Read(long n) const {
  if (fd_ < 0) RaiseError(failure::BadFileNameOrNumber, "file not open");
  if (n <= 0) RaiseError(failure::BadRecordNumber);
  std::string buf(static_cast<std::size_t>(recordLength_), ' ');
  FileLock shared(fd_, false);  // never a record another program is writing
  long got = ReadFully(fd_, buf.data(), buf.size(), static_cast<off_t>(n - 1) * recordLength_);
  if (got < 0) RaiseErrno(static_cast<int>(-got), "read", name_);
  return buf;  // what lies past the end stays blank
}

bool RandomFile::LockCurrent(FileLock& lock, bool create) {
  for (;;) {
    lock = FileLock(fd_, true);
    if (path_.empty() || NamesFile(path_, fd_)) return true;
    // The name holds another file now, or none (a drill selection removed
    // it while it was empty): the one the name holds is the PAK.
    lock.Release();
    int why = 0;
    int fd = OpenByName(path_, name_, create, &why);
    if (fd < 0) return false;
    readOnlyWhy_ = why;
    ::close(fd_);
    fd_ = fd;
  }
}

void RandomFile::Write(long n, std::string_view bytes) {
  if (n <= 0) RaiseError(failure::BadRecordNumber);
  WriteRecord(n, bytes);
}

long RandomFile::Append(std::string_view bytes) {
  return WriteRecord(0, bytes);
}

long RandomFile::AppendRecords(std::string_view bytes) {
  const std::size_t count = bytes.size() / static_cast<std::size_t>(recordLength_);
  if (count == 0) return static_cast<long>(RecordsInLength(Length(), recordLength_));
  return WriteRecord(0, bytes, count) + static_cast<long>(count) - 1;
}

long RandomFile::WriteRecord(long n, std::string_view bytes, std::size_t count) {
  if (fd_ < 0) RaiseError(failure::BadFileNameOrNumber, "file not open");
  // Opened for reading only: the write fails for the reason the file could
  // not be opened for writing (a read-only file system, no permission).
  const int readOnly = readOnlyWhy_ != 0 ? readOnlyWhy_ : EBADF;
  if (!Writable(fd_)) RaiseErrno(readOnly, "write", name_, path_);
  FileLock lock;
  LockCurrent(lock, true);
  if (!Writable(fd_)) RaiseErrno(readOnly, "write", name_, path_);
  if (int err = RecoverFromJournal(fd_, journal_, recordLength_))
    RaiseErrno(err, "write", name_, path_);

  struct stat st {};
  if (::fstat(fd_, &st) != 0) RaiseErrno(errno, "stat", name_);
  const auto before = static_cast<std::uint64_t>(st.st_size);
  // A new record goes after the last one counted now, whoever wrote it.
  if (n == 0) n = static_cast<long>(RecordsInLength(before, recordLength_)) + 1;
  const std::size_t length = static_cast<std::size_t>(recordLength_) * count;
  std::string record(bytes.substr(0, length));
  record.resize(length, ' ');
  auto offset = static_cast<std::uint64_t>(n - 1) * static_cast<std::uint64_t>(recordLength_);
  // A record past the end of a damaged file: the gap becomes blanks, in the
  // same write, rather than holes of NUL bytes.
  if (offset > before) {
    record.insert(0, static_cast<std::size_t>(offset - before), ' ');
    offset = before;
  }
  // The bytes the record replaces, put back should its write fail.
  std::string old;
  if (offset < before) {
    old.resize(static_cast<std::size_t>(std::min<std::uint64_t>(record.size(), before - offset)));
    long got = ReadFully(fd_, old.data(), old.size(), static_cast<off_t>(offset));
    old.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  }

  std::string journal;
  int err = journal_.empty()
                ? EACCES
                : WriteJournal(journal_, {offset, record}, st.st_mode, &journal, st.st_uid);
  // A directory that takes no new file, or every journal name held by
  // another user: the record is written in place without its journal, as it
  // would be on a file system with no others.
  const bool journaled = err == 0;
  if (!journaled && err != EACCES && err != EPERM && err != EROFS && err != EEXIST)
    RaiseErrno(err, "write", name_, path_);

  err = WriteFully(fd_, record, static_cast<off_t>(offset));
  if (err == 0) err = SyncData(fd_);
  if (err != 0) {
    // Never leave part of a record behind: what was there comes back, and
    // the file is cut back where it grew.
    if (!old.empty()) [[maybe_unused]]
      int r = WriteFully(fd_, old, static_cast<off_t>(offset));
    if (offset + record.size() > before) [[maybe_unused]]
      int r = ::ftruncate(fd_, static_cast<off_t>(before));
    SyncData(fd_);
    if (journaled) RemoveJournal(journal);
    RaiseErrno(err, "write", name_, path_);
  }
  if (journaled) RemoveJournal(journal);
  return n;
}

bool RandomFile::RemoveIfEmpty() {
  if (fd_ < 0) RaiseError(failure::BadFileNameOrNumber, "file not open");
  FileLock lock;
  if (!LockCurrent(lock, false)) {
    Close();  // another program removed it already
    return true;
  }
  if (Writable(fd_))
    if (int err = RecoverFromJournal(fd_, journal_, recordLength_))
      RaiseErrno(err, "write", name_, path_);
  if (Length() != 0) return false;
  if (::unlink(path_.c_str()) != 0) RaiseErrno(errno, "delete", name_, path_);
  lock.Release();
  Close();
  return true;
}

}  // namespace kestrane::console
