#include "console/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "console/cp437.hpp"
#include "console/failure.hpp"

namespace kestrane::console {

int FailureForErrno(int err) {
  switch (err) {
    case ENOENT:
      return failure::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBADF:  // a write to a file that could only be opened for reading
      return failure::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return failure::DiskFull;
    case EISDIR:
    case ELOOP:
    case ENXIO:
    case ENODEV:
    case EEXIST:
      return failure::PathFileAccessError;
    case ENOTDIR:
      return failure::PathNotFound;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return failure::BadFileName;
    case EIO:
      return failure::DiskMediaError;
    case EMFILE:
    case ENFILE:
      return failure::FileAlreadyOpen;
    default:
      return failure::PathFileAccessError;
  }
}

namespace {

[[noreturn]] void RaiseErrno(int err, std::string_view what, std::string_view name) {
  RaiseError(FailureForErrno(err),
             std::string(what) + " " + std::string(name) + ": " + std::strerror(err));
}

// Writes all of `bytes` at `offset` (or appends when offset is negative);
// returns errno or 0. Short writes are retried until one fails.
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
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// After a file is created: its directory entry survives a power cut too.
void SyncDirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  int d = ::open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
}

// Files up to this size are replaced whole rather than written in place.
constexpr std::uint64_t WholeRewriteLimit = 4u << 20;

// Puts `contents` in place of the file at `path` in one step that a kill or
// a power cut cannot split: a hidden sibling file is written, made durable
// and renamed over it, so the name holds the old bytes or the new ones. A
// single write in place can be cut short at a page boundary by a kill. The
// new file takes the mode and owner of `like`. Returns its descriptor, open
// for reading and writing, or -1 when the directory takes no new file (the
// caller then writes in place); a failed write or rename is raised.
int ReplaceWhole(const std::string& path, int like, std::string_view contents,
                 std::string_view name);

void RequireRegular(int fd, std::string_view name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    RaiseErrno(err, "stat", name);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    RaiseError(failure::PathFileAccessError, std::string(name) + " is not a regular file");
  }
}

int ReplaceWhole(const std::string& path, int like, std::string_view contents,
                 std::string_view name) {
  char real[PATH_MAX];
  if (!::realpath(path.c_str(), real)) return -1;  // a linked file is replaced where it lies
  // One fixed name per file: a copy that a kill left behind is taken over
  // by the next write rather than piling up.
  std::string temp = real;
  temp.insert(temp.rfind('/') + 1, ".");
  temp += ".new";
  int fd =
      ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return -1;
  struct stat own {};
  if (::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode)) {
    ::close(fd);
    return -1;
  }
  struct stat st {};
  if (::fstat(like, &st) == 0) {
    ::fchmod(fd, st.st_mode & 07777);
    [[maybe_unused]] int r = ::fchown(fd, st.st_uid, st.st_gid);
  }
  int err = WriteFully(fd, contents, 0);
  if (err == 0 && ::fdatasync(fd) != 0 && errno != EINVAL) err = errno;
  if (err == 0 && ::rename(temp.c_str(), real) != 0) err = errno;
  if (err != 0) {
    ::close(fd);
    ::unlink(temp.c_str());
    RaiseErrno(err, "write", name);
  }
  SyncDirectoryOf(real);
  return fd;
}

// The whole of an open file, or nothing when it cannot be read.
std::optional<std::string> ReadWhole(int fd, std::uint64_t length) {
  std::string out(static_cast<std::size_t>(length), '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t got = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += static_cast<std::size_t>(got);
  }
  return out;
}

}  // namespace

// ---- RandomFile ----

RandomFile::RandomFile(int fd, std::string name, int recordLength, std::string path)
    : fd_(fd), name_(std::move(name)), recordLength_(recordLength), path_(std::move(path)) {}

RandomFile::RandomFile(RandomFile&& o) noexcept
    : fd_(o.fd_),
      name_(std::move(o.name_)),
      recordLength_(o.recordLength_),
      path_(std::move(o.path_)) {
  o.fd_ = -1;
}

RandomFile& RandomFile::operator=(RandomFile&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    name_ = std::move(o.name_);
    recordLength_ = o.recordLength_;
    path_ = std::move(o.path_);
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
  off_t offset = static_cast<off_t>(n - 1) * recordLength_;
  std::size_t done = 0;
  while (done < buf.size()) {
    ssize_t got =
        ::pread(fd_, buf.data() + done, buf.size() - done, offset + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno, "read", name_);
    }
    if (got == 0) break;  // the rest stays blank
    done += static_cast<std::size_t>(got);
  }
  return buf;
}

void RandomFile::Write(long n, std::string_view bytes) {
  if (fd_ < 0) RaiseError(failure::BadFileNameOrNumber, "file not open");
  if (n <= 0) RaiseError(failure::BadRecordNumber);
  std::string record(bytes.substr(0, static_cast<std::size_t>(recordLength_)));
  record.resize(static_cast<std::size_t>(recordLength_), ' ');
  off_t offset = static_cast<off_t>(n - 1) * recordLength_;
  std::uint64_t before = Length();
  // A record past the end of a damaged file: the gap becomes blanks, in the
  // same write, rather than holes of NUL bytes.
  if (static_cast<std::uint64_t>(offset) > before) {
    record.insert(0, static_cast<std::size_t>(offset) - before, ' ');
    offset = static_cast<off_t>(before);
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  if (!path_.empty() && flags >= 0 && (flags & O_ACCMODE) == O_RDWR &&
      before <= WholeRewriteLimit) {
    if (auto whole = ReadWhole(fd_, before)) {
      const auto at = static_cast<std::size_t>(offset);
      if (at + record.size() > whole->size()) whole->resize(at + record.size());
      whole->replace(at, record.size(), record);
      int fd = ReplaceWhole(path_, fd_, *whole, name_);
      if (fd >= 0) {
        ::close(fd_);
        fd_ = fd;
        return;
      }
    }
  }
  int err = WriteFully(fd_, record, offset);
  if (err == 0 && ::fdatasync(fd_) != 0 && errno != EINVAL) err = errno;
  if (err != 0) {
    // Never leave part of a record behind: cut the file back where it grew.
    if (static_cast<std::uint64_t>(offset) + record.size() > before) [[maybe_unused]]
      int r = ::ftruncate(fd_, static_cast<off_t>(before));
    RaiseErrno(err, "write", name_);
  }
}

// ---- TextReader ----

bool TextReader::AtEnd() const {
  std::size_t p = pos_;
  while (p < data_.size() && (data_[p] == '\r' || data_[p] == '\n' || data_[p] == 0x1A)) ++p;
  return p >= data_.size();
}

void TextReader::SkipSeparator() {
  // After a field: blanks, then one comma or one line end.
  while (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;
  if (pos_ < data_.size() && data_[pos_] == ',') {
    ++pos_;
  } else {
    if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
    if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
  }
}

std::string TextReader::ReadField() {
  while (pos_ < data_.size() &&
         (data_[pos_] == ' ' || data_[pos_] == '\r' || data_[pos_] == '\n' || data_[pos_] == 0x1A))
    ++pos_;
  if (pos_ >= data_.size()) RaiseError(failure::InputPastEndOfFile);
  std::string field;
  if (data_[pos_] == '"') {
    ++pos_;
    while (pos_ < data_.size() && data_[pos_] != '"' && data_[pos_] != '\r' && data_[pos_] != '\n')
      field += data_[pos_++];
    if (pos_ < data_.size() && data_[pos_] == '"') ++pos_;
  } else {
    while (pos_ < data_.size() && data_[pos_] != ',' && data_[pos_] != '\r' && data_[pos_] != '\n')
      field += data_[pos_++];
    while (!field.empty() && field.back() == ' ') field.pop_back();
  }
  SkipSeparator();
  return field;
}

long TextReader::ReadNumber() {
  std::string f = ReadField();
  // A numeric field reads as its leading number; anything else is 0.
  long value = 0;
  std::size_t i = 0;
  bool neg = false;
  if (i < f.size() && (f[i] == '-' || f[i] == '+')) neg = f[i++] == '-';
  for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) {
    if (value > (LONG_MAX - 9) / 10) break;
    value = value * 10 + (f[i] - '0');
  }
  return neg ? -value : value;
}

std::string DelimitedLine(const std::vector<DelimitedField>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    if (fields[i].quoted)
      line += '"' + fields[i].text + '"';
    else
      line += fields[i].text;
  }
  return line + "\r\n";
}

// ---- FileSystem ----

FileSystem::FileSystem(std::string directory) : dir_(std::move(directory)) {}

std::string FileSystem::DirectoryPath() const {
  char buf[PATH_MAX];
  if (::realpath(dir_.c_str(), buf)) return buf;
  return dir_;
}

std::uint64_t FileSystem::FreeBytes() const {
  struct statvfs vfs {};
  if (::statvfs(dir_.c_str(), &vfs) != 0) return 0;
  return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

void FileSystem::CheckName(std::string_view name) {
  if (name.empty()) RaiseError(failure::BadFileNameOrNumber, "empty file name");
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
  std::string path = PathOf(name);
  // Open an existing file first, so a name that is a pipe or device is
  // refused before anything waits on it.
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) {
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0)  // a link to nothing: never create through it
      RaiseError(failure::PathFileAccessError, std::string(name) + " is a broken link");
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) SyncDirectoryOf(path);
  }
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    // A PAK that may be read but not written can still be drilled.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) RaiseErrno(errno == ENOENT ? EACCES : errno, "open", name);
  }
  if (fd < 0) RaiseErrno(errno, "open", name);
  RequireRegular(fd, name);
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return RandomFile(fd, std::string(name), recordLength, path);
}

bool FileSystem::Exists(std::string_view name) const {
  struct stat st {};
  return ::stat(PathOf(name).c_str(), &st) == 0;
}

std::uint64_t FileSystem::Size(std::string_view name) const {
  struct stat st {};
  if (::stat(PathOf(name).c_str(), &st) != 0) RaiseErrno(errno, "stat", name);
  if (!S_ISREG(st.st_mode))
    RaiseError(failure::PathFileAccessError, std::string(name) + " is not a regular file");
  return static_cast<std::uint64_t>(st.st_size);
}

namespace {
int OpenForAppend(const std::string& path, std::string_view name) {
  int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) RaiseErrno(errno, "open", name);
  RequireRegular(fd, name);
  return fd;
}
}  // namespace

void FileSystem::EnsureFile(std::string_view name) {
  CheckName(name);
  Hook("open", name);
  ::close(OpenForAppend(PathOf(name), name));
}

void FileSystem::Append(std::string_view name, std::string_view bytes) {
  CheckName(name);
  Hook("append", name);
  const std::string path = PathOf(name);
  int fd = OpenForAppend(path, name);
  struct stat st {};
  ::fstat(fd, &st);
  if (static_cast<std::uint64_t>(st.st_size) <= WholeRewriteLimit) {
    int in = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    std::optional<std::string> whole;
    if (in >= 0) {
      whole = ReadWhole(in, static_cast<std::uint64_t>(st.st_size));
      ::close(in);
    }
    if (whole) {
      int replaced = -1;
      try {
        replaced = ReplaceWhole(path, fd, *whole + std::string(bytes), name);
      } catch (...) {
        ::close(fd);
        throw;
      }
      if (replaced >= 0) {
        ::close(replaced);
        ::close(fd);
        return;
      }
    }
  }
  int err = WriteFully(fd, bytes, -1);
  if (err == 0 && ::fdatasync(fd) != 0 && errno != EINVAL) err = errno;
  if (err != 0) {
    [[maybe_unused]] int r = ::ftruncate(fd, st.st_size);  // no half line
    ::close(fd);
    RaiseErrno(err, "write", name);
  }
  ::close(fd);
}

std::string FileSystem::ReadRange(std::string_view name, std::uint64_t offset,
                                  std::size_t length) const {
  CheckName(name);
  Hook("read", name);
  int fd = ::open(PathOf(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) RaiseErrno(errno, "open", name);
  RequireRegular(fd, name);
  std::string out(length, '\0');
  std::size_t done = 0;
  while (done < length) {
    ssize_t got = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      RaiseErrno(err, "read", name);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  out.resize(done);
  return out;
}

std::string FileSystem::ReadAll(std::string_view name) const {
  return ReadRange(name, 0, static_cast<std::size_t>(Size(name)));
}

void FileSystem::Delete(std::string_view name) {
  CheckName(name);
  Hook("delete", name);
  std::string path = PathOf(name);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) RaiseErrno(errno, "delete", name);
  if (!S_ISREG(st.st_mode))
    RaiseError(failure::PathFileAccessError, std::string(name) + " is not a regular file");
  if (::unlink(path.c_str()) != 0) RaiseErrno(errno, "delete", name);
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  // Iterative glob with * and ?, no letter case.
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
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
    struct stat st {};
    if (::stat((dir_ + "/" + n).c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    out.push_back({n, S_ISDIR(st.st_mode)});
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return out;
}

std::string FileSystem::Resolve(std::string_view name) const {
  if (name.empty() || Exists(name) || name.find('/') != std::string_view::npos ||
      name.find_first_of("*?") != std::string_view::npos)
    return std::string(name);
  std::string found;
  int matches = 0;
  DIR* d = ::opendir(dir_.c_str());
  if (!d) return std::string(name);
  while (dirent* e = ::readdir(d)) {
    auto n = Utf8ToCp437(e->d_name);
    if (n && n->size() == name.size() && n->find_first_of("*?") == std::string::npos &&
        MatchesPattern(name, *n)) {
      found = *n;
      ++matches;
    }
  }
  ::closedir(d);
  return matches == 1 ? found : std::string(name);
}

std::string FormatListingEntry(const DirectoryEntry& entry) {
  const std::string& n = entry.name;
  std::string base = n, ext;
  auto dot = n.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    base = n.substr(0, dot);
    ext = n.substr(dot);  // with its dot
  }
  std::string tail = entry.isDirectory ? "<DIR> " : "      ";
  if (base.size() <= 8 && ext.size() <= 4 && base.find('.') == std::string::npos) {
    base.resize(8, ' ');
    ext.resize(4, ' ');
    return base + ext + tail;
  }
  // Too long for 8.3: the whole name, so it can be typed as it is shown.
  std::string head = n + " ";
  if (head.size() < 12) head.resize(12, ' ');
  return head + tail;
}

}  // namespace kestrane::console
