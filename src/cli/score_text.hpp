// The score log read whole for the command line, damaged lines skipped
// instead of stopping or shifting fields, and the table, CSV and chart made
// from it. Pure: the caller reads the file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::cli {

struct LoggedScore {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  std::string pak;              // code page 437, as logged
  std::string mode;             // "R--V" or "V--R"
  long num = 0;                 // records of the PAK
  int score = 0;                // 0..100
  std::string IsoDate() const;  // YYYY-MM-DD
  std::string Time() const;     // hh:mm:ss
};

struct ScoreLog {
  std::vector<LoggedScore> entries;  // in the log's order, oldest first
  std::vector<int> damagedLines;     // line numbers from 1
};

// Every well-formed line: "mm-dd-yyyy","hh:mm:ss","NAME","R--V",NUM,SCORE.
// A line that the log's codec refuses (cut short, a field missing or
// malformed, a number out of range), or with a date or time that does not
// exist, an unknown direction or a name longer than the drill's name field
// allows, is skipped and its number noted.
ScoreLog ReadScoreLog(std::string_view bytes);

// UTF-8 texts for the terminal or a spreadsheet.
std::string ScoreTable(const ScoreLog& log);
std::string ScoreCsv(const ScoreLog& log);
// One chart per PAK, in the order the PAKs first appear: a column per drill,
// oldest on the left, drawn with block characters.
std::string ScoreChart(const ScoreLog& log);

inline constexpr int ChartHeight = 10;  // rows, each 10 points
inline constexpr int ChartWidth = 64;   // drills shown at most, the latest

// The chart style of ScoreChart for any series: a column per value, oldest
// on the left, ChartHeight rows of block characters, `top` the value of a
// full column (a column without a value stays empty). The scale on the left
// marks every other row and the axis with `scale(fraction of top)`, at
// most 4 columns. Ends with the axis line; what goes under it (the
// columns' labels) is the caller's.
std::string ColumnChart(const std::vector<std::optional<double>>& values, double top,
                        const std::function<std::string(double)>& scale);

}  // namespace kestrane::cli
