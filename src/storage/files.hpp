// The files of the program's data directory (the current directory in the
// real program, a temporary one in tests). Every failure is thrown as its
// numbered failure; nothing here returns an error code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/line_log.hpp"
#include "storage/record_file.hpp"

namespace kestrane::console {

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
  // Adds one line (ending in its line end) at the end of a text file,
  // created when missing, and makes it durable: see AppendLine, which also
  // tells what a file whose last line was cut short gets first.
  Appended Append(std::string_view name, std::string_view line);
  // Whole contents (missing: 53).
  std::string ReadAll(std::string_view name) const;
  // Whole contents into `into` (its room kept for the next file) through
  // one open, its size taken from the open file into `size`: false, nothing
  // read, when that is more than `most` bytes. Failures as ReadAll's.
  bool ReadAllUpTo(std::string_view name, std::uint64_t most, std::string& into,
                   std::uint64_t& size) const;
  // `length` bytes from `offset` (fewer at the end of the file).
  std::string ReadRange(std::string_view name, std::uint64_t offset, std::size_t length) const;
  // Deletes exactly the one regular file named; wildcards are never expanded.
  void Delete(std::string_view name);
  // Removes an open record file while it is empty and no other program is
  // writing it (see RandomFile::RemoveIfEmpty); true when it is gone.
  bool RemoveIfEmpty(RandomFile& file);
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

}  // namespace kestrane::console
