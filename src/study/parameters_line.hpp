// The scheduler's parameters as a line of REVIEW.DAT, so they travel with
// the grades: what `kestrane optimize` kept (or --reset restored) and the
// desired retention, stamped with the UTC instant they were recorded.
//
//   FSRS6,2026-12-25T06:20:53Z,0.9,0.212;1.2931;...;0.1542,optimize
//
// the kind, the instant, the retention, the 21 weights and what wrote it
// (optimize, reset or retention). A grade line starts with a quote, so a
// program that knows only grades skips this one as not a grade. The line
// with the latest instant is in use (the later in the file on a tie); one
// out of shape or with a weight out of the optimiser's bounds is not
// trusted (fsrs::Parameters::Validate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "study/fsrs.hpp"

namespace kestrane::study {

struct ParametersLine {
  std::string instant;  // "2026-12-25T06:20:53Z"
  fsrs::Parameters parameters;
  std::string source;  // "optimize", "reset" or "retention"
};

// "YYYY-MM-DDTHH:MM:SSZ" of a time.
std::string UtcInstant(std::time_t t);

std::string FormatParametersLine(const ParametersLine& line);  // CR LF included

// True for a line that claims to be a parameters line (it starts "FSRS"),
// sound or not: no grade line does.
bool IsParametersLine(std::string_view line);

// A sound FSRS-6 parameters line (a CR before the end is allowed), else nothing.
std::optional<ParametersLine> ParseParametersLine(std::string_view line);

// The parameters in use by the log at `path`: the newest sound line's, and
// how many lines claimed to be parameters but were not sound (or were of a
// kind this program does not know).
struct ParametersInUse {
  std::optional<ParametersLine> newest;  // none: the defaults
  std::size_t ignored = 0;
};
// Only the lines that start in [from, to) when given (`from` at a line's
// start, `to` at a line's end or the file's).
ParametersInUse ReadParameters(const std::string& path, std::uint64_t from = 0,
                               std::uint64_t to = UINT64_MAX);

// The note for ignored lines ("" when none), for `command`'s error output.
std::string IgnoredNote(const char* command, std::size_t ignored);

// Appends `line` to the log at `path` (see AppendReview).
void AppendParameters(const std::string& path, const ParametersLine& line);

}  // namespace kestrane::study
