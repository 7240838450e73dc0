// One line of the score log SCORE.DAT: its writing and its tolerant reading.
// Pure: no files, no screen.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kestrane::scores {

// One finished drill as the log keeps it.
struct ScoreEntry {
  std::string date;  // "mm-dd-yyyy"
  std::string time;  // "hh:mm:ss"
  std::string pak;   // the PAK name, upper-cased
  std::string mode;  // "R--V" or "V--R"
  long num = 0;      // the PAK's record count, 0-999
  long score = 0;    // percent, 0-100
  bool operator==(const ScoreEntry&) const = default;
};

// The name the log keeps for a PAK file: the part before the first dot (the
// whole name when it has none), a-z upper-cased.
std::string PakNameOf(std::string_view pakFileName);

// The log line, CR LF included:
// "mm-dd-yyyy","hh:mm:ss","WORD","R--V",25,88
std::string FormatScoreLine(const std::tm& when, std::string_view pakFileName,
                            std::string_view mode, long num, long score);

// Reads one line (without its line end; a trailing CR is allowed). A line
// that is not a whole entry -- cut short, a field missing or too many, a
// date or time out of shape, a NUM (0-999) or SCORE (0-100) that is not a
// plain number in range -- gives nothing, so one damaged line can never disturb another.
std::optional<ScoreEntry> ParseScoreLine(std::string_view line);

}  // namespace kestrane::scores
