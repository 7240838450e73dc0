#include "storage/line_log.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "storage/durable.hpp"
#include "storage/errno_failure.hpp"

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

namespace {

std::string KindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "not a regular file";
}

std::string OwnerOf(uid_t uid) {
  std::vector<char> buf(4096);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "uid " + std::to_string(uid);
}

[[noreturn]] void Refuse(std::string_view name, const std::string& what) {
  RaiseError(failure::PathFileAccessError,
             std::string(name) + " is " + what + ": not used as a log");
}

// What the name holds, checked before anything opens it: ENOENT when it is
// missing (never through a link), 0 when it may be opened (the file it
// names in `seen`); refuses the rest.
struct Seen {
  struct stat file {};
  bool link = false;
};

int CheckLogName(const std::string& path, std::string_view name, Seen& seen) {
  struct stat& named = seen.file;
  if (::lstat(path.c_str(), &named) != 0) return errno;
  seen.link = S_ISLNK(named.st_mode);
  if (seen.link) {
    // The rule the kernel keeps for sticky directories, everywhere: a link
    // of another user's may point the log at any file of ours.
    if (named.st_uid != ::geteuid() && named.st_uid != 0)
      Refuse(name, "a link of " + OwnerOf(named.st_uid) + "'s");
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
      if (errno == ENOENT) Refuse(name, "a link to nothing");
      return errno;
    }
    named = target;
  }
  if (!S_ISREG(named.st_mode)) Refuse(name, KindOf(named));
  return 0;
}

// Opens the file CheckLogName saw, never waiting on it, and makes sure it
// is still that regular file; -1 with errno EAGAIN when the name changed in
// between.
int OpenChecked(const std::string& path, std::string_view name, int flags, const Seen& seen) {
  int fd = ::open(path.c_str(),
                  flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (seen.link ? 0 : O_NOFOLLOW));
  if (fd < 0 && errno == ELOOP && !seen.link) errno = EAGAIN;  // a link now
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Refuse(name, KindOf(st));
  }
  if (st.st_dev != seen.file.st_dev || st.st_ino != seen.file.st_ino) {
    ::close(fd);
    errno = EAGAIN;
    return -1;
  }
  int now = ::fcntl(fd, F_GETFL);
  if (now >= 0 && !(flags & O_APPEND)) ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int OpenLogToRead(const std::string& path, std::string_view name) {
  for (int tries = 0; tries < 16; ++tries) {
    Seen seen;
    int err = CheckLogName(path, name, seen);
    if (err == ENOENT) return -1;
    if (err != 0) RaiseErrno(err, "open", name, path);
    int fd = OpenChecked(path, name, O_RDONLY, seen);
    if (fd >= 0) return fd;
    if (errno == ENOENT) return -1;  // removed just now
    if (errno != EAGAIN) RaiseErrno(errno, "open", name, path);
  }
  RaiseError(failure::PathFileAccessError,
             std::string(name) + " keeps changing under the program: not used as a log");
}

// An existing file is opened without O_CREAT, which a sticky directory may
// refuse for another user's file even where it can be written. A name that
// keeps changing between the look and the open gives up after a few tries.
int OpenForAppend(const std::string& path, std::string_view name) {
  const int flags = O_APPEND;
  for (int tries = 0; tries < 16; ++tries) {
    Seen seen;
    int err = CheckLogName(path, name, seen);
    int fd = -1;
    if (err == 0) {
      fd = OpenChecked(path, name, O_RDWR | flags, seen);
      if (fd < 0 && errno == EACCES) fd = OpenChecked(path, name, O_WRONLY | flags, seen);
      if (fd < 0 && (errno == ENOENT || errno == EAGAIN)) continue;  // changed just now
      if (fd < 0) RaiseErrno(errno, "open", name, path);
      return fd;
    }
    if (err != ENOENT) RaiseErrno(err, "open", name, path);
    fd = ::open(path.c_str(),
                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                0666);
    if (fd >= 0) {
      SyncDirectoryOf(path);
      return fd;
    }
    if (errno != EEXIST) RaiseErrno(errno, "open", name, path);
    // Another program made it just now: looked at again.
  }
  RaiseError(failure::PathFileAccessError,
             std::string(name) + " keeps changing under the program: not used as a log");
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
  Seen seen;
  if (int err = CheckLogName(path, name, seen)) RaiseErrno(err, "open", name, path);
  int fd = OpenChecked(path, name, O_RDWR, seen);
  if (fd < 0) RaiseErrno(errno, "open", name, path);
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
