#include "console/line_log.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/durable.hpp"
#include "console/errno_failure.hpp"
#include "console/failure.hpp"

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
// missing (never through a link), 0 when it may be opened; refuses the rest.
int CheckLogName(const std::string& path, std::string_view name) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) return errno;
  if (S_ISLNK(named.st_mode)) {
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

// Opens the file after CheckLogName, never waiting on it, and makes sure it
// is still a regular file.
int OpenChecked(const std::string& path, std::string_view name, int flags) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Refuse(name, KindOf(st));
  }
  int now = ::fcntl(fd, F_GETFL);
  if (now >= 0 && !(flags & O_APPEND)) ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int OpenLogToRead(const std::string& path, std::string_view name) {
  int err = CheckLogName(path, name);
  if (err == ENOENT) return -1;
  if (err != 0) RaiseErrno(err, "open", name, path);
  int fd = OpenChecked(path, name, O_RDONLY);
  if (fd < 0 && errno == ENOENT) return -1;  // removed just now
  if (fd < 0) RaiseErrno(errno, "open", name, path);
  return fd;
}

// An existing file is opened without O_CREAT, which a sticky directory may
// refuse for another user's file even where it can be written. A name that
// keeps changing between the look and the open gives up after a few tries.
int OpenForAppend(const std::string& path, std::string_view name) {
  const int flags = O_APPEND;
  for (int tries = 0; tries < 16; ++tries) {
    int err = CheckLogName(path, name);
    int fd = -1;
    if (err == 0) {
      fd = OpenChecked(path, name, O_RDWR | flags);
      if (fd < 0 && errno == EACCES) fd = OpenChecked(path, name, O_WRONLY | flags);
      if (fd < 0 && errno == ENOENT) continue;  // removed just now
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
  if (int err = CheckLogName(path, name)) RaiseErrno(err, "open", name, path);
  int fd = OpenChecked(path, name, O_RDWR);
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
