// The files of the program's data directory (the current directory in the
// real program, a temporary one in tests). Every failure is thrown as its
// numbered failure; nothing here returns an error code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::console {

class Screen;

// The failure number for an errno value (ENOENT 53, EACCES 70, ENOSPC 61, ...).
int FailureForErrno(int err);

// A fixed-record file opened by name; a missing file is created empty.
class RandomFile {
 public:
  RandomFile() = default;
  // `path` is where the file lies, for the writes that replace it whole.
  RandomFile(int fd, std::string name, int recordLength, std::string path = {});
  RandomFile(RandomFile&& other) noexcept;
  RandomFile& operator=(RandomFile&& other) noexcept;
  ~RandomFile();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }
  int RecordLength() const { return recordLength_; }
  std::uint64_t Length() const;
  // Record n (from 1). Bytes past the end of the file read as blanks.
  std::string Read(long n) const;
  // Writes record n and makes it durable. The file is never left with a
  // partial record: a file of up to a few MiB is replaced whole (a kill
  // part-way leaves it as it was), a larger one, or one in a directory that
  // takes no new file, is written in place and cut back if the write fails.
  void Write(long n, std::string_view bytes);
  void Close();

 private:
  int fd_ = -1;
  std::string name_;
  int recordLength_ = 0;
  std::string path_;
};

// A sequential text file opened for reading, with the delimited-field reader.
class TextReader {
 public:
  explicit TextReader(std::string contents) : data_(std::move(contents)) {}
  bool AtEnd() const;
  // Leading blanks skipped; a quoted field runs to the next quote, any other
  // to the next comma or line end. Reading when nothing is left is failure 62.
  std::string ReadField();
  long ReadNumber();

 private:
  void SkipSeparator();
  std::string data_;
  std::size_t pos_ = 0;
};

// One line of delimited fields: texts in double quotes, numbers bare.
struct DelimitedField {
  bool quoted;
  std::string text;
};
std::string DelimitedLine(const std::vector<DelimitedField>& fields);  // ends in CR LF

struct DirectoryEntry {
  std::string name;
  bool isDirectory;
};

class FileSystem {
 public:
  explicit FileSystem(std::string directory = ".");

  const std::string& Directory() const { return dir_; }
  // Absolute path of the directory, for the listing's first line.
  std::string DirectoryPath() const;
  std::uint64_t FreeBytes() const;

  // Refuses what could never be a PAK or log name: empty (52); wildcards,
  // quotes, <, >, | or control characters (64).
  static void CheckName(std::string_view name);
  // The path of a name inside the directory (absolute names stay as they are).
  std::string PathOf(std::string_view name) const;

  RandomFile OpenRandom(std::string_view name, int recordLength);
  bool Exists(std::string_view name) const;
  // The file's size; failure 53 when missing, 75 when not a regular file.
  std::uint64_t Size(std::string_view name) const;
  // Open for appending and close again: creates a missing file empty.
  void EnsureFile(std::string_view name);
  // Appends `bytes` and makes them durable; a failed write, or a kill part-way
  // through one, leaves the file as it was.
  void Append(std::string_view name, std::string_view bytes);
  // Whole contents (missing: 53).
  std::string ReadAll(std::string_view name) const;
  // `length` bytes from `offset` (fewer at the end of the file).
  std::string ReadRange(std::string_view name, std::uint64_t offset, std::size_t length) const;
  // Deletes exactly the one regular file named; wildcards are never expanded.
  void Delete(std::string_view name);
  // Entries matching a "*.PAK"-style pattern, letter case ignored, sorted.
  std::vector<DirectoryEntry> List(std::string_view pattern) const;
  // The name to use for a typed one: the exact name if it exists, else the one
  // existing file whose name matches it without regard to letter case.
  std::string Resolve(std::string_view name) const;

  // Test hook: called before each operation with its name ("open", "read",
  // "write", "append", "delete", "list") and the file name; may throw.
  std::function<void(std::string_view op, std::string_view name)> faultHook;

 private:
  void Hook(std::string_view op, std::string_view name) const {
    if (faultHook) faultHook(op, name);
  }
  std::string dir_;
};

bool MatchesPattern(std::string_view pattern, std::string_view name);  // ignores case

// The listing entry for one name: 18 columns, the name split at its dot as
// 8 + 4 characters; a longer name is shown whole and the entry grows.
std::string FormatListingEntry(const DirectoryEntry& entry);

}  // namespace kestrane::console
