// Replaying REVIEW.DAT into a Schedule as fast as the log allows: the
// log read in blocks, by several threads when it is long, each verse's
// grades replayed in the log's order, and a check of whether the file's
// order is the merged order of several devices' lines (study/history.hpp),
// which sorts, when it is not. The Schedule itself lives in schedule.hpp,
// which brings these declarations in with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "study/fsrs.hpp"

namespace kestrane::study {

class Schedule;

// Whether lines replayed one after the other stand in the order the merged
// replay of several devices' lines gives them (study/history.hpp): this
// device's unstamped grades first, then stamped ones by (instant, device,
// sequence), each stamp once. A log whose lines do is replayed in the
// file's order, as fast as that goes; one that does not, by the merged
// replay, which sorts.
struct ReplayOrder {
  struct Key {
    std::int64_t instant = 0;
    std::array<char, 16> device{};
    std::uint64_t sequence = 0;
    std::uint8_t deviceLength = 0;
    bool operator<(const Key& other) const;
  };
  bool inOrder = true;
  bool unstamped = false;  // a grade without a stamp
  bool stamped = false;    // a stamped grade: the first and last below
  Key first, last;
  void Unstamped();
  void Stamped(const Key& key);
  // The lines of `after` follow these.
  void Then(const ReplayOrder& after);
};
struct ReplayCounts {
  std::size_t lines = 0, damaged = 0;
  ReplayOrder order;
};
// How a replay is split: `threads` threads, reading blocks of at most
// `blockBytes` bytes. Without one, a long log takes a thread a core and a
// short one is read by one thread.
struct ReplaySplit {
  std::size_t threads = 1;
  std::uint64_t blockBytes = 64 << 10;
};
// Replays the log at `path` (a missing log is an empty one). `lines` and
// `damaged` count the whole lines read and those skipped as not a review.
// A long log is replayed by several threads at once: they read its blocks
// and replay the grades of shares of the verses, each share block by block
// in the log's order (a verse's lines are replayed in their order, so the
// result is the same).
Schedule ReplayLog(const std::string& path, const fsrs::Parameters& p = {},
                   ReplayCounts* counts = nullptr, const ReplaySplit* split = nullptr);

// The log at `path` opened for reading, closed when this goes: fd -1 for
// a missing log (an empty one). Failures throw console::Failure.
struct OpenLog {
  explicit OpenLog(const std::string& path);
  ~OpenLog();
  OpenLog(const OpenLog&) = delete;
  OpenLog& operator=(const OpenLog&) = delete;
  int fd = -1;
  std::uint64_t size = 0;
  bool regular = true;
};

// The lines of the open log `fd` that start in [from, to), replayed onto
// `into` (`to` at a line's end: a line is never split). The one place that
// decides the order lines are replayed in: the file's order. A line's
// fields are read by ParseReviewFields alone.
void ReplayRange(int fd, const std::string& path, std::uint64_t from, std::uint64_t to,
                 Schedule& into, ReplayCounts& counts, const ReplaySplit* split = nullptr);

// The order of the last grade of the log's first `end` bytes (the lines of
// the snapshot's prefix, which stood in order when it was written), looked
// for from its end; not in order when none is found near it.
ReplayOrder OrderAtEnd(int fd, const std::string& path, std::uint64_t end);

}  // namespace kestrane::study
