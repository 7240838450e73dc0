// The schedule as replaying REVIEW.DAT gives it, kept beside the log so a
// long log is not replayed by every command.
//
// The log stays the only truth: the snapshot, .REVIEW.DAT.snapshot beside
// it, holds the schedule replayed from an exact prefix of the log (its
// length and a hash of its bytes), and is used only while the log still
// begins with those very bytes; the lines after the prefix are then
// replayed onto it. The prefix is hashed anew unless the log is the very
// file it was hashed in, untouched since (same device, inode, size,
// modification and change times, the change time two seconds older than
// the hash, and the last 64 KiB of the prefix hashed anew), so a command on
// an unchanged log reads only the end of it. The snapshot is only ever
// read when it is a regular file of the user running the program. Anything else (another length,
// other bytes, other parameters, a file damaged or cut short, one of another user's, a symbolic
// link) makes it count for nothing: the log is replayed whole and a new snapshot written. Since the
// lines after the prefix are replayed after the prefix's, it is valid only while the log's
// order is the merged order of several devices' lines (study/history.hpp): one is written only
// of lines in that order, and the lines after its prefix are checked to sort after the prefix's
// last grade (found from the prefix's end); a log out of that order keeps none and is replayed
// by the merged replay.
//
// Writing one is best effort: a directory that cannot be written, a full
// disk or a race with another program leaves no snapshot, never a wrong one
// (it is written under a temporary name and renamed into place).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "study/parameters_line.hpp"
#include "study/schedule.hpp"

namespace kestrane::study {

inline constexpr const char* SnapshotName = ".REVIEW.DAT.snapshot";

struct LoadOptions {
  // The PAK keys whose cards are asked about (nullptr: all). When the
  // snapshot is current, only their verses are read from it; the count of
  // new cards a day is always the whole log's.
  const std::vector<std::string>* paks = nullptr;
  // Logs shorter than this are replayed whole, and no snapshot is kept.
  std::uint64_t snapshotFrom = 1 << 20;
};

// The schedule of the log at `logPath`, through its snapshot when that is
// valid (see above). Failures to read the log throw console::Failure.
Schedule LoadSchedule(const std::string& logPath, const fsrs::Parameters& p,
                      ReplayCounts* counts = nullptr, const LoadOptions& options = {});

// The parameters in use by the log at `logPath`, as ReadParameters finds
// them, with the lines of the snapshot's prefix taken from the snapshot
// while the log is the very file it was made of (see above), so only the
// lines after it are read.
ParametersInUse ParametersOfLog(const std::string& logPath);

// The snapshot's path for a log's path.
std::string SnapshotPathFor(const std::string& logPath);

}  // namespace kestrane::study
