// The redo journal of a record file: before a record is written in place,
// its bytes and offset go to a small hidden file beside it (".NAME.jnl"),
// with a checksum, and are made durable. A write cut short by a kill or a
// power cut is then finished from the journal by the next program that
// opens the file; a journal that fails its checksum was itself cut short,
// before the file was touched, and is thrown away. Only a whole record is
// ever found in the file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kestrane::console {

struct JournalEntry {
  std::uint64_t offset = 0;
  std::string bytes;
};

// ".NAME.jnl" beside the file at `path` (after following links).
std::string JournalPathFor(const std::string& path);

// Writes the entry and makes it and its name durable; returns 0 or errno.
// Nothing is left behind when it fails. `mode` is the data file's, so any
// program that may write the file may also finish or remove its journal.
int WriteJournal(const std::string& journal, const JournalEntry& entry, mode_t mode);

// The entry of a whole journal; nothing when there is none or it is torn.
std::optional<JournalEntry> ReadJournal(const std::string& journal);

// Removes the journal, or where the directory does not allow that (another
// user's file in a sticky directory) empties it; an empty journal is none.
void RemoveJournal(const std::string& journal);

// With the file locked for writing: finishes the write a journal describes
// and removes the journal; a torn journal is only removed. Returns errno or 0.
int RecoverFromJournal(int fd, const std::string& journal);

}  // namespace kestrane::console
