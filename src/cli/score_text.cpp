/*
 * Turns the bytes of a score log into checked entries, and those into a table, CSV or column
 * chart. Each line is stripped, tested for blankness and passed to ReadLine, which yields an entry
 * or nothing; nothing means a damaged line. ReadScoreLog does this over a whole log, while
 * ScoreLogReader carries an unfinished line from one Feed to the next and needs Finish after the
 * last. ScoreTable, ScoreCsv and ScoreChart use the same row functions and chart builder as a
 * streaming caller, so both ways give the same text.
 */
#include "cli/score_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "base/cp437.hpp"
#include "base/rounding.hpp"
#include "scores/score_line.hpp"
#include "storage/delimited.hpp"

namespace kestrane::cli {

namespace {

// The longest name a drill can log: what its 12-position name field holds.
constexpr std::size_t MaxPakName = 12;
// Longer than any well-formed line (about 60 bytes): a longer one is damaged.
constexpr std::size_t MaxLine = 1024;

// Expects digits only and checks nothing; its callers pass two or four characters, so the int
// cannot overflow. "07" gives 0, then 0 * 10 + 7 = 7.
int Number(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// The log's own line codec decides what a whole line is; on top of it the
// command line wants dates and times that are real (an ISO date in a
// spreadsheet must be one), a known direction, and a name a drill can log.
std::optional<LoggedScore> ReadLine(std::string_view line) {
  auto entry = scores::ParseScoreLine(line);
  if (!entry) return std::nullopt;
  LoggedScore e;
  // The offsets follow mm-dd-yyyy and hh:mm:ss, skipping the separators: "03-09-2024" gives month
  // 3, day 9, year 2024.
  e.month = Number(std::string_view(entry->date).substr(0, 2));
  e.day = Number(std::string_view(entry->date).substr(3, 2));
  e.year = Number(std::string_view(entry->date).substr(6, 4));
  e.hour = Number(std::string_view(entry->time).substr(0, 2));
  e.minute = Number(std::string_view(entry->time).substr(3, 2));
  e.second = Number(std::string_view(entry->time).substr(6, 2));
  if (e.month < 1 || e.month > 12 || e.day < 1 || e.day > 31 || e.hour > 23 || e.minute > 59 ||
      e.second > 59)
    return std::nullopt;
  if (entry->mode != "R--V" && entry->mode != "V--R") return std::nullopt;
  if (entry->pak.empty() || entry->pak.size() > MaxPakName) return std::nullopt;
  // The unsigned type matters: code page 437 letters from 128 up would be negative in a signed
  // char and be refused as control characters.
  for (unsigned char c : entry->pak)
    if (c < 32 || c == 127) return std::nullopt;
  e.pak = entry->pak;
  e.mode = entry->mode;
  e.num = entry->num;
  e.score = static_cast<int>(entry->score);
  return e;
}

// Counts the width before conversion, when one byte is one column. A five-letter name with an é
// takes six bytes in UTF-8 but still gets three blanks to fill 8.
std::string Pad(std::string_view cp437, std::size_t width) {
  std::string out = console::Cp437ToUtf8(cp437);
  if (cp437.size() < width) out.append(width - cp437.size(), ' ');
  return out;
}

void TrimLine(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// One line of the log: blank (nothing to judge), an entry, or damaged.
struct Judged {
  // Neither blank nor holding an entry means damaged, so a blank line has to be marked as such.
  bool blank = false;
  std::optional<LoggedScore> entry;
};
Judged Judge(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == 0x1A)) line.remove_suffix(1);
  if (line.find_first_not_of(" \x1A") == std::string_view::npos) return {true, std::nullopt};
  return {false, ReadLine(line)};
}

}  // namespace

// The size test comes first because the unsigned subtraction would wrap round for a text longer
// than the width.
std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The remainders cap the digits of each number, so the text fits the buffer whatever the fields
// hold.
std::string LoggedScore::IsoDate() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year % 10000, month % 100, day % 100);
  return buf;
}

std::string LoggedScore::Time() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour % 100, minute % 100, second % 100);
  return buf;
}

ScoreLog ReadScoreLog(std::string_view bytes) {
  ScoreLog log;
  int number = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    std::string_view line =
        bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? bytes.size() : end + 1;
    // Blank lines count too, so that the numbers noted match those an editor shows.
    ++number;
    // A last line without its line end was cut short (or is being written
    // by another program): whatever it holds, it is not shown.
    const bool cut = end == std::string_view::npos;
    while (!line.empty() && (line.back() == '\r' || line.back() == 0x1A)) line.remove_suffix(1);
    if (line.find_first_not_of(" \x1A") == std::string_view::npos) continue;
    if (auto e = cut ? std::nullopt : ReadLine(line))
      log.entries.push_back(std::move(*e));
    else
      log.damagedLines.push_back(number);
  }
  return log;
}

// Pieces may break anywhere: "ab" and then "c\nde" hands on "abc" and keeps "de" for the next
// call.
void ScoreLogReader::Feed(std::string_view bytes, const Sink& sink) {
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    std::string_view piece = bytes.substr(0, end);
    if (!overlong_) {
      // A line of exactly MaxLine bytes is still held. One byte more drops the text, and the rest
      // of the line is passed over up to its line end.
      if (line_.size() + piece.size() > MaxLine) {
        overlong_ = true;
        line_.clear();
      } else {
        line_.append(piece);
      }
    }
    if (end == std::string_view::npos) return;
    TakeLine(line_, sink);
    bytes.remove_prefix(end + 1);
  }
}

// A last line without its line end was cut short (or is being written by
// another program): whatever it holds, it is not shown.
void ScoreLogReader::Finish(const Sink& sink) {
  // After a log that ends with a line end nothing is pending, so no extra line is counted.
  if (!line_.empty() || overlong_) TakeLine(line_, sink, true);
}

void ScoreLogReader::TakeLine(std::string_view line, const Sink& sink, bool cut) {
  ++number_;
  bool damaged = overlong_;
  if (!damaged) {
    Judged j = Judge(line);
    if (j.entry && !cut) sink(*j.entry);
    damaged = !j.blank && (!j.entry || cut);
  }
  if (damaged) {
    ++damagedCount_;
    if (firstDamaged_.size() < KeptDamagedLines) firstDamaged_.push_back(number_);
  }
  // `line` is a view of line_ itself, so the clearing must wait until the line has been judged and
  // its entry handed on.
  line_.clear();
  overlong_ = false;
}

// The column widths (10, 8, nameWidth, 4, 5, 5) must agree with those of ScoreTableRow.
std::string ScoreTableHeader(std::size_t nameWidth) {
  return "DATE        TIME      " + Pad("BIBLEPAK", nameWidth) + "  MODE    NUM  SCORE\n" +
         "==========  ========  " + std::string(nameWidth, '=') + "  ====  =====  =====\n";
}

std::string ScoreTableRow(const LoggedScore& e, std::size_t nameWidth) {
  return e.IsoDate() + "  " + e.Time() + "  " + Pad(e.pak, nameWidth) + "  " + e.mode + "  " +
         RightAligned(std::to_string(e.num), 5) + "  " +
         RightAligned(std::to_string(e.score) + "%", 5) + "\n";
}

std::string ScoreCsvHeader() {
  return "date,time,pak,mode,num,score\n";
}

std::string ScoreCsvRow(const LoggedScore& e) {
  // Only the name goes through CsvField: the other fields are numbers, dates or one of two known
  // directions, without comma or quote.
  return e.IsoDate() + "," + e.Time() + "," + console::CsvField(console::Cp437ToUtf8(e.pak)) + "," +
         e.mode + "," + std::to_string(e.num) + "," + std::to_string(e.score) + "\n";
}

std::string ScoreTable(const ScoreLog& log) {
  std::size_t nameWidth = TableNameWidth;
  for (const auto& e : log.entries) nameWidth = std::max(nameWidth, e.pak.size());
  std::string out = ScoreTableHeader(nameWidth);
  for (const auto& e : log.entries) out += ScoreTableRow(e, nameWidth);
  return out;
}

std::string ScoreCsv(const ScoreLog& log) {
  std::string out = ScoreCsvHeader();
  for (const auto& e : log.entries) out += ScoreCsvRow(e);
  return out;
}

// Works in eighths of a row. With top 100, a value of 75 is 75 * 80 / 100 = 60 eighths: rows 1 to
// 7 take 56 and are full, row 8 gets the remaining 4 as a half block, and rows 9 and 10 stay
// blank.
std::string ColumnChart(const std::vector<std::optional<double>>& values, double top,
                        const std::function<std::string(double)>& scale) {
  static const char* const kBlocks[] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
  std::string out;
  for (int row = ChartHeight; row >= 1; --row) {
    std::string line = row % 2 == 0 ? RightAligned(scale(static_cast<double>(row) / ChartHeight), 4)
                                    : std::string(4, ' ');
    line += " │";
    for (const auto& v : values) {
      // Eighths of a row: the whole column is ChartHeight * 8 of them.
      long eighths = v && top > 0 ? console::RoundToLong(*v * ChartHeight * 8 / top) : 0;
      // The clamp makes rows under the column's tip full and those over it blank; a value above
      // `top` just fills the column.
      line += kBlocks[std::clamp<long>(eighths - 8L * (row - 1), 0, 8)];
    }
    TrimLine(line);
    out += line + '\n';
  }
  out += RightAligned(scale(0), 4) + " └";
  for (std::size_t i = 0; i < values.size(); ++i) out += "─";
  return out + '\n';
}

// Entries must come in the log's order, since the first and last dates are simply those of the
// first and latest entry added.
void ScoreChartBuilder::Add(const LoggedScore& e) {
  auto pak =
      std::find_if(paks_.begin(), paks_.end(), [&](const Pak& p) { return p.name == e.pak; });
  if (pak == paks_.end()) {
    Pak fresh;
    fresh.name = e.pak;
    fresh.first = e.IsoDate();
    paks_.push_back(std::move(fresh));
    // The push may have moved the vector's storage, so the iterator is taken afresh.
    pak = paks_.end() - 1;
  }
  ++pak->drills;
  pak->last = e.IsoDate();
  pak->best = std::max(pak->best, e.score);
  pak->latest.push_back({e.score, e.mode == "R--V"});
  // The 65th drill pushes out the oldest, while `drills` and `best` still cover them all.
  if (pak->latest.size() > static_cast<std::size_t>(ChartWidth)) pak->latest.pop_front();
}

std::string ScoreChartBuilder::Text() const {
  std::string out;
  for (const auto& pak : paks_) {
    if (!out.empty()) out += '\n';
    out += console::Cp437ToUtf8(pak.name) + ": " + std::to_string(pak.drills) +
           (pak.drills == 1 ? " drill" : " drills") + ", " + pak.first + " to " + pak.last +
           "; last " + std::to_string(pak.latest.back().score) + "%, best " +
           std::to_string(pak.best) + "%";
    if (pak.drills > ChartWidth) out += " (the latest " + std::to_string(ChartWidth) + " shown)";
    out += '\n';
    std::vector<std::optional<double>> scores;
    for (const auto& d : pak.latest) scores.push_back(d.score);
    out += ColumnChart(
        scores, 100, [](double f) { return std::to_string(console::RoundToLong(f * 100)) + "%"; });
    // Six blanks match the chart's left margin (four of scale, a blank and the bar), putting each
    // letter under its column.
    out += "      ";
    for (const auto& d : pak.latest) out += d.referenceFirst ? 'R' : 'V';
    out += '\n';
  }
  if (!paks_.empty()) out += "\nR: reference to verse, V: verse to reference\n";
  return out;
}

std::string ScoreChart(const ScoreLog& log) {
  ScoreChartBuilder chart;
  for (const auto& e : log.entries) chart.Add(e);
  return chart.Text();
}

}  // namespace kestrane::cli
