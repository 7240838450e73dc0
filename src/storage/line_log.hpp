// Text logs that only grow (the score log, the review log): a line added
// whole and durably under the log's lock, and taken back again while nothing
// has followed it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrane::console {

// Where an appended line lies, for taking it back.
struct Appended {
  std::uint64_t offset = 0;  // the file's size before the append
  std::string bytes;         // what the append wrote there (a tab and a line
                             // end first when it found the file ending inside
                             // a line)
};

// Opens the log at `path` for reading; -1 when there is none. A link is
// followed only when it belongs to the running user or to root; a link to
// nothing, a pipe, a device, a directory or a link of another user's is
// refused (75) with the log's name and what it is, without waiting on it.
int OpenLogToRead(const std::string& path, std::string_view name);

// Opens the file at `path` for appending, creating it empty when missing
// (the links, pipes and the like of OpenLogToRead refused the same way);
// read and write where allowed (the last byte is looked at), else write
// only. Raises the usual failures, naming `name`; 75 unless it is a
// regular file.
int OpenForAppend(const std::string& path, std::string_view name);

// Adds one line (ending in its line end) at the end of the text file at
// `path`, created when missing, and makes it durable before returning. The
// line goes in one write under the file's lock, so programs adding lines at
// once never mix them. A file whose last line was cut short (by a kill or a
// power cut) gets a tab and a line end first: no whole line holds a tab, so
// the cut line stays apart from the new one and never reads as whole, even
// where it was cut inside its last number. A failed write leaves the file as
// it was; its owner, mode and links are never changed.
Appended AppendLine(const std::string& path, std::string_view name, std::string_view line);

// Takes back what `appended` wrote, under the lock, only while it is still
// the end of the file (nothing has been added since): the file is then byte
// for byte what it was before. True when it was taken back.
bool TakeBackLine(const std::string& path, std::string_view name, const Appended& appended);

}  // namespace kestrane::console
