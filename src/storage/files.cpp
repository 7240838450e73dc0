/*
 * Carries out the program's file operations on names inside one directory. Opening, appending,
 * ranged reading and deleting by name run CheckName, then the fault hook, then PathOf, so a
 * refused name never reaches the disk there. Reads hold a shared lock while the bytes are copied,
 * and system errors leave as numbered failures through RaiseErrno. List and Resolve both scan the
 * directory and share MatchesPattern for comparing names.
 */
#include "storage/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

#include "base/cp437.hpp"
#include "base/failure.hpp"
#include "storage/durable.hpp"
#include "storage/errno_failure.hpp"
#include "storage/line_log.hpp"

namespace kestrane::console {

FileSystem::FileSystem(std::string directory) : dir_(std::move(directory)) {}

std::string FileSystem::DirectoryPath() const {
  char buf[PATH_MAX];
  // When the path cannot be resolved, the directory is returned as it was given, which may be
  // relative.
  if (::realpath(dir_.c_str(), buf)) return buf;
  return dir_;
}

std::uint64_t FileSystem::FreeBytes() const {
  struct statvfs vfs {};
  if (::statvfs(dir_.c_str(), &vfs) != 0) return 0;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize; widening first
  // keeps the product in 64 bits. A failed query reports 0 free bytes.
  return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

void FileSystem::CheckName(std::string_view name) {
  if (name.empty()) RaiseError(failure::BadFileNameOrNumber, "empty file name");
  // Read as unsigned: with a signed char, CP437 letters from 0x80 up would be negative and fall
  // under the control character test.
  for (unsigned char c : name) {
    if (c < 32 || c == 127 || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
      RaiseError(failure::BadFileName, "a file name cannot hold that character");
  }
  if (name.size() > 255) RaiseError(failure::BadFileName, "file name too long");
}

namespace {
// Names inside the program are CP437, as typed; on disk they are UTF-8.
std::string DiskName(std::string_view cp437) {
  std::string out;
  for (unsigned char c : cp437) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else
      AppendUtf8(out, Cp437ToUnicode(c));
  }
  return out;
}

}  // namespace

std::string FileSystem::PathOf(std::string_view name) const {
  if (!name.empty() && name.front() == '/') return DiskName(name);
  return dir_ + "/" + DiskName(name);
}

RandomFile FileSystem::OpenRandom(std::string_view name, int recordLength) {
  CheckName(name);
  Hook("open", name);
  return RandomFile::Open(PathOf(name), name, recordLength);
}

bool FileSystem::Exists(std::string_view name) const {
  struct stat st {};
  return ::stat(PathOf(name).c_str(), &st) == 0;
}

std::uint64_t FileSystem::Size(std::string_view name) const {
  struct stat st {};
  const std::string path = PathOf(name);
  if (::stat(path.c_str(), &st) != 0) RaiseErrno(errno, "stat", name, path);
  if (!S_ISREG(st.st_mode))
    RaiseError(failure::PathFileAccessError, std::string(name) + " is not a regular file");
  return static_cast<std::uint64_t>(st.st_size);
}

void FileSystem::EnsureFile(std::string_view name) {
  CheckName(name);
  Hook("open", name);
  ::close(OpenForAppend(PathOf(name), name));
}

Appended FileSystem::Append(std::string_view name, std::string_view line) {
  CheckName(name);
  Hook("append", name);
  return AppendLine(PathOf(name), name, line);
}

std::string FileSystem::ReadRange(std::string_view name, std::uint64_t offset,
                                  std::size_t length) const {
  CheckName(name);
  Hook("read", name);
  const std::string path = PathOf(name);
  // O_NONBLOCK keeps the open from waiting on a pipe with no writer; RequireRegular then refuses
  // it. O_NOCTTY stops a terminal from becoming the controlling one.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) RaiseErrno(errno, "open", name, path);
  RequireRegular(fd, name);
  std::string out(length, '\0');
  // Declared outside the block so that the guard unlocks before the close. Unlocking afterwards
  // would use a descriptor number that may already belong to another file.
  long got;
  {
    FileLock shared(fd, false);  // never a line or record half written
    got = ReadFully(fd, out.data(), length, static_cast<off_t>(offset));
  }
  ::close(fd);
  if (got < 0) RaiseErrno(static_cast<int>(-got), "read", name);
  // Cuts off the zero filling where the file ended early; an offset at or past the end gives an
  // empty string.
  out.resize(static_cast<std::size_t>(got));
  return out;
}

std::string FileSystem::ReadAll(std::string_view name) const {
  return ReadRange(name, 0, static_cast<std::size_t>(Size(name)));
}

bool FileSystem::ReadAllUpTo(std::string_view name, std::uint64_t most, std::string& into,
                             std::uint64_t& size) const {
  CheckName(name);
  Hook("read", name);
  const std::string path = PathOf(name);
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) RaiseErrno(errno, "open", name, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    RaiseErrno(err, "stat", name, path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    RaiseError(failure::PathFileAccessError, std::string(name) + " is not a regular file");
  }
  size = static_cast<std::uint64_t>(st.st_size);
  // Tested before `into` is touched, so on false the caller's buffer keeps its old contents while
  // `size` already tells how big the file is.
  if (size > most) {
    ::close(fd);
    return false;
  }
  into.resize(static_cast<std::size_t>(size));
  long got;
  {
    FileLock shared(fd, false);  // never a line or record half written
    got = ReadFully(fd, into.data(), into.size(), 0);
  }
  ::close(fd);
  if (got < 0) RaiseErrno(static_cast<int>(-got), "read", name);
  // The size was taken before the lock, so a file that shrank in between gives fewer bytes than
  // `into` was sized for.
  into.resize(static_cast<std::size_t>(got));
  return true;
}

void FileSystem::Delete(std::string_view name) {
  CheckName(name);
  Hook("delete", name);
  std::string path = PathOf(name);
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link is refused as not regular instead of being
  // judged by its target.
  if (::lstat(path.c_str(), &st) != 0) RaiseErrno(errno, "delete", name, path);
  if (!S_ISREG(st.st_mode))
    RaiseError(failure::PathFileAccessError, std::string(name) + " is not a regular file");
  if (::unlink(path.c_str()) != 0) RaiseErrno(errno, "delete", name, path);
}

bool FileSystem::RemoveIfEmpty(RandomFile& file) {
  Hook("delete", file.Name());
  return file.RemoveIfEmpty();
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  // Iterative glob with * and ?, no letter case.
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  // On a mismatch the latest star takes one more character and matching resumes behind it. With
  // "*.PAK" and "a.b.pak", the dot at 1 matches but "b" fails against "P"; the star then grows
  // until the dot at 3 starts the match that reaches the end.
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Only stars may be left over, since they can stand for nothing: "a*" matches "a", but "a?" does
  // not.
  return p == pattern.size();
}

std::vector<DirectoryEntry> FileSystem::List(std::string_view pattern) const {
  Hook("list", pattern);
  std::vector<DirectoryEntry> out;
  DIR* d = ::opendir(dir_.c_str());
  if (!d) RaiseErrno(errno, "list", dir_);
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == ".." || !MatchesPattern(pattern, n)) continue;
    // The directory says what most entries are; a link or an entry of a
    // file system that does not say is looked at.
    if (e->d_type == DT_REG || e->d_type == DT_DIR) {
      out.push_back({n, e->d_type == DT_DIR});
      continue;
    }
    struct stat st {};
    // stat follows links, so a link is listed as what it points to. One that leads nowhere, or an
    // entry removed since it was read, is left out without failing the whole listing.
    if (::stat((dir_ + "/" + n).c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    out.push_back({n, S_ISDIR(st.st_mode)});
  }
  ::closedir(d);
  // readdir promises no order; this one goes by byte value, so capitals come before small ASCII
  // letters.
  std::sort(out.begin(), out.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return out;
}

std::string FileSystem::Resolve(std::string_view name) const {
  // Names with a path or wildcards come back untouched. Since the typed name later serves as the
  // pattern, a wildcard in it would otherwise pick a file the user never spelled out.
  if (name.empty() || Exists(name) || name.find('/') != std::string_view::npos ||
      name.find_first_of("*?") != std::string_view::npos)
    return std::string(name);
  std::string found;
  int matches = 0;
  DIR* d = ::opendir(dir_.c_str());
  if (!d) return std::string(name);
  while (dirent* e = ::readdir(d)) {
    // Compared in CP437, the form typed names have; an entry that cannot be expressed in it is
    // passed over.
    auto n = Utf8ToCp437(e->d_name);
    if (n && n->size() == name.size() && n->find_first_of("*?") == std::string::npos &&
        MatchesPattern(name, *n)) {
      found = *n;
      ++matches;
    }
  }
  ::closedir(d);
  // Several matches are ambiguous: with "Game.pak" and "GAME.PAK" on disk, a typed "game.pak" is
  // returned as typed, not turned into either of them.
  return matches == 1 ? found : std::string(name);
}

}  // namespace kestrane::console
