/*
 * Wraps the POSIX calls for transfers, syncs and whole-file locks. The transfer and sync helpers
 * retry after a signal, hand errors back as numbers and leave the descriptor open, while
 * RequireRegular closes it before raising. FileLock only borrows its descriptor: it unlocks but
 * never closes.
 */
#include "storage/durable.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/failure.hpp"
#include "storage/errno_failure.hpp"

namespace kestrane::console {

int WriteFully(int fd, std::string_view bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = offset < 0 ? ::write(fd, bytes.data() + done, bytes.size() - done)
                           : ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                      offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress and no errno: without this exit the loop could spin forever, so it is reported
    // as a full disk.
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

long ReadFully(int fd, char* out, std::size_t length, off_t offset) {
  std::size_t done = 0;
  while (done < length) {
    ssize_t got = ::pread(fd, out + done, length - done, offset + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long>(done);
}

int SyncData(int fd) {
  while (::fdatasync(fd) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL ? 0 : errno;
  }
  return 0;
}

void SyncDirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  int d = ::open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
}

void RequireRegular(int fd, std::string_view name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    RaiseErrno(err, "stat", name);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    RaiseError(failure::PathFileAccessError, std::string(name) + " is not a regular file");
  }
}

bool NamesFile(const std::string& path, int fd) {
  struct stat open {
  }, named{};
  // Device and inode together identify a file, so a path that was deleted and created again no
  // longer matches the old descriptor. A path that cannot be looked up counts as not matching.
  if (::fstat(fd, &open) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

FileLock::FileLock(int fd, bool exclusive) {
  while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
    // A file system without locks leaves the file unlocked, as before.
    if (errno != EINTR) return;
  }
  // Set only once the lock is held, so Release does nothing for a guard that got none.
  fd_ = fd;
}

FileLock& FileLock::operator=(FileLock&& o) noexcept {
  if (this != &o) {
    // The lock held so far is let go before the other guard's is taken over; clearing the source
    // keeps it from unlocking the same descriptor later.
    Release();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void FileLock::Release() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  fd_ = -1;
}

}  // namespace kestrane::console
