// A file of fixed-length records (a Memory PAK), shared safely between
// programs: each change is one record written in place under the file's
// lock, through the redo journal, so two editors, an import and a drill may
// use one PAK at once and nothing confirmed is lost or torn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrane::console {

class FileLock;

// The number of records in a file of `length` bytes: rounded to the nearest
// whole number, so a damaged file's short last record still counts when more
// than half of it is there.
constexpr std::uint64_t RecordsInLength(std::uint64_t length, int recordLength) {
  return (length + static_cast<std::uint64_t>(recordLength) / 2) /
         static_cast<std::uint64_t>(recordLength);
}

class RandomFile {
 public:
  RandomFile() = default;
  // Opens the file at `path` (`name` in failures), creating a missing one
  // empty; one that may only be read is opened for reading. A write that a
  // killed program left in the journal is finished first.
  static RandomFile Open(const std::string& path, std::string_view name, int recordLength);
  RandomFile(RandomFile&& other) noexcept;
  RandomFile& operator=(RandomFile&& other) noexcept;
  RandomFile(const RandomFile&) = delete;
  RandomFile& operator=(const RandomFile&) = delete;
  ~RandomFile();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }
  int RecordLength() const { return recordLength_; }
  std::uint64_t Length() const;
  // Record n (from 1). Bytes past the end of the file read as blanks.
  std::string Read(long n) const;
  // Writes record n in place and makes it durable; only its bytes change. A
  // record past the end is preceded by blanks up to it.
  void Write(long n, std::string_view bytes);
  // Adds a record after the last one the file holds now (another program's
  // included) and returns its number.
  long Append(std::string_view bytes);
  // Adds the whole records in `bytes` after the last one, in one write and
  // one journal, as Append does one; returns the number of the last.
  long AppendRecords(std::string_view bytes);
  // Removes the file when it is empty and still has its name, with no other
  // program writing it at the moment; true when it was removed.
  bool RemoveIfEmpty();
  void Close();

 private:
  RandomFile(int fd, std::string name, int recordLength, std::string path);
  long WriteRecord(long n, std::string_view bytes, std::size_t count = 1);
  // Locks the file for writing, first taking up the file the name holds now
  // when it is no longer this one; false when the name holds none and
  // `create` is not set.
  bool LockCurrent(FileLock& lock, bool create);
  int fd_ = -1;
  std::string name_;
  int recordLength_ = 0;
  std::string path_;
  std::string journal_;
  int readOnlyWhy_ = 0;  // why the file was opened for reading only
};

}  // namespace kestrane::console
