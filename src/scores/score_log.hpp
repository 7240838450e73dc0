// The score log on disk: finding its most recent entries without reading the
// whole file.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "scores/score_line.hpp"
#include "storage/files.hpp"

namespace kestrane::scores {

// The review table's room: rows 4 to 23, two entries a row.
inline constexpr std::size_t TableCapacity = 40;

// A line longer than this is damage, whatever it holds; the reader drops it
// without keeping it in memory.
inline constexpr std::size_t MaxLineLength = 512;

// The last `count` good entries of the log `name`, oldest of them first. The
// file is read backwards in chunks until enough are found, so the time and
// memory this takes do not grow with the length of the log. Damaged lines
// (see ParseScoreLine) and a last line without its line end are passed over.
// File failures are raised as usual (a missing log is 53).
std::vector<ScoreEntry> RecentEntries(const console::FileSystem& fs, std::string_view name,
                                      std::size_t count);

}  // namespace kestrane::scores
