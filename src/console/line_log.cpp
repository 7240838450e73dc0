#include "console/line_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/durable.hpp"
#include "console/errno_failure.hpp"

namespace kestrane::console {

namespace {

// Lets go of the file and raises the failure for `err`.
[[noreturn]] void Drop(FileLock& lock, int fd, int err, std::string_view what,
                       std::string_view name, const std::string& path) {
  lock.Release();
  ::close(fd);
  RaiseErrno(err, what, name, path);
}

off_t SizeOf(FileLock& lock, int fd, std::string_view name, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) Drop(lock, fd, errno, "stat", name, path);
  return st.st_size;
}

}  // namespace

// An existing file is opened without O_CREAT, which a sticky directory may
// refuse for another user's file even where it can be written.
int OpenForAppend(const std::string& path, std::string_view name) {
  const int flags = O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | flags);
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | flags);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, 0666);
      if (fd < 0 && errno == EEXIST) continue;  // another program made it just now
      if (fd >= 0) SyncDirectoryOf(path);
    }
    if (fd < 0) RaiseErrno(errno, "open", name, path);
    RequireRegular(fd, name);
    return fd;
  }
}

Appended AppendLine(const std::string& path, std::string_view name, std::string_view line) {
  int fd = OpenForAppend(path, name);
  FileLock lock(fd, true);
  // The log erased meanwhile: the line goes into the file the name holds now.
  for (int tries = 0; tries < 8 && !NamesFile(path, fd); ++tries) {
    lock.Release();
    ::close(fd);
    fd = OpenForAppend(path, name);
    lock = FileLock(fd, true);
  }
  const off_t size = SizeOf(lock, fd, name, path);
  Appended a;
  a.offset = static_cast<std::uint64_t>(size);
  char last = '\n';
  // A file open write-only cannot be looked at: it is taken to end whole.
  if (size > 0 && ReadFully(fd, &last, 1, size - 1) == 1 && last != '\n') a.bytes = "\t\r\n";
  a.bytes += line;
  int err = WriteFully(fd, a.bytes, -1);
  if (err == 0) err = SyncData(fd);
  if (err != 0) {
    // Under the lock nobody else has added since: cut back to where it was.
    [[maybe_unused]] int r = ::ftruncate(fd, size);
    Drop(lock, fd, err, "write", name, path);
  }
  lock.Release();
  ::close(fd);
  return a;
}

bool TakeBackLine(const std::string& path, std::string_view name, const Appended& appended) {
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) RaiseErrno(errno, "open", name, path);
  RequireRegular(fd, name);
  FileLock lock(fd, true);
  const auto end = static_cast<std::uint64_t>(SizeOf(lock, fd, name, path));
  bool last = end == appended.offset + appended.bytes.size();
  if (last) {
    std::string now(appended.bytes.size(), '\0');
    last = ReadFully(fd, now.data(), now.size(), static_cast<off_t>(appended.offset)) ==
               static_cast<long>(now.size()) &&
           now == appended.bytes;
  }
  if (last) {
    if (::ftruncate(fd, static_cast<off_t>(appended.offset)) != 0)
      Drop(lock, fd, errno, "truncate", name, path);
    [[maybe_unused]] int synced = SyncData(fd);  // taken back either way
  }
  lock.Release();
  ::close(fd);
  return last;
}

}  // namespace kestrane::console
