// The redo journal of a record file: before a record is written in place,
// its bytes and offset go to a small hidden file beside it (".NAME.jnl"),
// with a checksum, and are made durable. A write cut short by a kill or a
// power cut is then finished from the journal by the next program that
// opens the file; a journal that fails its checksum was itself cut short,
// before the file was touched, and is thrown away. Only a whole record is
// ever found in the file.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::console {

struct JournalEntry {
  std::uint64_t offset = 0;
  std::string bytes;
};

// ".NAME.jnl" beside the file at `path` (after following links).
std::string JournalPathFor(const std::string& path);

// The names a journal of the running user may have: `journal` itself, and
// ".NAME.UID.jnl" for when another user (or a link) holds that name.
std::vector<std::string> JournalNames(const std::string& journal);

// Writes the entry under the first of JournalNames(journal) that is free or
// a plain file of the running user or of `owner` (the data file's; never
// through a link), makes it and its name durable, and puts the name used in
// `used`; returns 0 or errno (EEXIST when every name is held by another user
// or is not a plain file). Nothing is left behind when it fails. `mode` is
// the data file's.
int WriteJournal(const std::string& journal, const JournalEntry& entry, mode_t mode,
                 std::string* used = nullptr, uid_t owner = ::geteuid());

// The entry of a whole journal; nothing when there is none or it is torn.
std::optional<JournalEntry> ReadJournal(const std::string& journal);

// The entry of a journal's bytes, as ReadJournal.
std::optional<JournalEntry> ParseJournal(std::string_view text);

// True when the entry can be a write of the record file: whole records
// (`recordLength` bytes each) from a record's start, or from the end of a
// damaged file, that begin within the file of `size` bytes or at its end.
bool FitsRecordFile(const JournalEntry& entry, std::uint64_t size, int recordLength);

// Removes the journal, or where the directory does not allow that (another
// user's file in a sticky directory) empties it; an empty journal is none.
void RemoveJournal(const std::string& journal);

// With the file (open for writing) locked: finishes the writes the running
// user's journals describe and removes them; a torn journal is only
// removed. A journal is trusted only when it is a plain file, not a link,
// owned by the file's owner or the running user, and its entry fits the
// file; any other is left alone, never replayed, with one note naming it
// and its owner. Returns errno or 0.
int RecoverFromJournal(int fd, const std::string& journal, int recordLength);

}  // namespace kestrane::console
