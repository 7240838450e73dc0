// The score log read for the command line, damaged lines skipped instead of
// stopping or shifting fields, and the table, CSV and chart made from it.
// Pure: the caller reads the file. A log of any length can be read piece by
// piece (ScoreLogReader) and written out line by line, in memory that does
// not grow with it.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::cli {

inline constexpr int ChartHeight = 10;  // rows, each 10 points
inline constexpr int ChartWidth = 64;   // drills shown at most, the latest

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

// The same reading, fed the log in pieces of any size. Each entry goes to
// the sink as soon as its line is complete; of the damaged lines only the
// count and the first few numbers are kept, and a line longer than any
// well-formed one is judged without being held.
class ScoreLogReader {
 public:
  using Sink = std::function<void(const LoggedScore&)>;
  static constexpr std::size_t KeptDamagedLines = 10;

  void Feed(std::string_view bytes, const Sink& sink);
  // The last line, when the log does not end with a line end.
  void Finish(const Sink& sink);

  long long DamagedCount() const { return damagedCount_; }
  const std::vector<long long>& FirstDamagedLines() const { return firstDamaged_; }

 private:
  void TakeLine(std::string_view line, const Sink& sink, bool cut = false);

  std::string line_;
  bool overlong_ = false;
  long long number_ = 0;
  long long damagedCount_ = 0;
  std::vector<long long> firstDamaged_;
};

// UTF-8 texts for the terminal or a spreadsheet.
std::string ScoreTable(const ScoreLog& log);
std::string ScoreCsv(const ScoreLog& log);
// One chart per PAK, in the order the PAKs first appear: a column per drill,
// oldest on the left, drawn with block characters.
std::string ScoreChart(const ScoreLog& log);

// The same texts a line at a time. The table's name column is as wide as the
// longest name it shows (at least 8).
inline constexpr std::size_t TableNameWidth = 8;
std::string ScoreTableHeader(std::size_t nameWidth);
std::string ScoreTableRow(const LoggedScore& e, std::size_t nameWidth);
std::string ScoreCsvHeader();
std::string ScoreCsvRow(const LoggedScore& e);

// The chart gathered entry by entry: per PAK its count, first and last date,
// best and last score and the latest ChartWidth drills, nothing more.
class ScoreChartBuilder {
 public:
  void Add(const LoggedScore& e);
  bool Empty() const { return paks_.empty(); }
  std::string Text() const;

 private:
  struct Drill {
    int score;
    bool referenceFirst;
  };
  struct Pak {
    std::string name;
    long long drills = 0;
    std::string first, last;  // ISO dates
    int best = 0;
    std::deque<Drill> latest;
  };
  std::vector<Pak> paks_;  // in the order they were first drilled
};

// `text` with blanks before it up to `width` columns (a longer text whole).
std::string RightAligned(const std::string& text, std::size_t width);

// The chart style of ScoreChart for any series: a column per value, oldest
// on the left, ChartHeight rows of block characters, `top` the value of a
// full column (a column without a value stays empty). The scale on the left
// marks every other row and the axis with `scale(fraction of top)`, at
// most 4 columns. Ends with the axis line; what goes under it (the
// columns' labels) is the caller's.
std::string ColumnChart(const std::vector<std::optional<double>>& values, double top,
                        const std::function<std::string(double)>& scale);

}  // namespace kestrane::cli
