// The steps every durable write is made of: whole writes and reads that
// survive short transfers and signals, syncs, and the advisory lock that
// programs sharing a directory take around each change of a file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrane::console {

// Writes all of `bytes` at `offset` (or appends when offset is negative);
// returns 0 or the errno of the write that failed.
int WriteFully(int fd, std::string_view bytes, off_t offset);

// Up to `length` bytes from `offset`, fewer at the end of the file; -errno
// when a read fails.
long ReadFully(int fd, char* out, std::size_t length, off_t offset);

// Makes the file's data durable; returns 0 or errno. A file system that
// cannot sync (EINVAL) counts as synced.
int SyncData(int fd);

// After a file is created or removed: its directory entry survives a power
// cut too.
void SyncDirectoryOf(const std::string& path);

// Raises failure 75 (closing fd) unless fd is a regular file.
void RequireRegular(int fd, std::string_view name);

// True while `path` still names the file open as fd.
bool NamesFile(const std::string& path, int fd);

// An advisory whole-file lock (flock) on an open file, held until the guard
// goes. Every program that changes a PAK or the score log takes it
// exclusively; readers take it shared, so they never see a write half done.
class FileLock {
 public:
  FileLock() = default;
  FileLock(int fd, bool exclusive);
  ~FileLock() { Release(); }
  FileLock(FileLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FileLock& operator=(FileLock&& o) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace kestrane::console
