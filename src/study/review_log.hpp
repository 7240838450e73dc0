// REVIEW.DAT: one line per grade given in a study session, appended and never
// rewritten. The schedule of every card is what replaying it gives.
//
// A line (CR LF at its end, text fields in double quotes, a quote inside one
// doubled, text in UTF-8):
//   "2026-12-24","09:15:02","WORD.PAK","JOHN 3:16","R--V","good",12
// date, time of day, PAK file name (upper-cased, no directory), the card's
// reference (trailing blanks dropped), the direction asked, the grade
// (again, hard, good, easy) and the seconds from question to grade.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pak/card.hpp"
#include "pak/pak.hpp"
#include "storage/line_log.hpp"
#include "study/fsrs.hpp"

namespace kestrane::study {

// The log's name and the ways a card is asked are the PAK data's (pak/).
using kestrane::ReviewLogName;
using pak::Way;
std::string_view WayText(Way w);  // "R--V", "V--R"
inline Way Sibling(Way w) {
  return w == Way::ReferenceToVerse ? Way::VerseToReference : Way::ReferenceToVerse;
}
std::string_view GradeText(fsrs::Grade g);  // "again" ... "easy"

// Days since 1970-01-01 of a calendar date.
long DayNumber(int year, int month, int day);
long DayNumber(const std::tm& when);
std::tm DateOfDay(long day);  // year, month, day and weekday filled in

struct ReviewLine {
  std::tm when{};         // local date and time of the grade
  std::string pak;        // "WORD.PAK"
  std::string reference;  // "JOHN 3:16", UTF-8
  Way way = Way::ReferenceToVerse;
  fsrs::Grade grade = fsrs::Grade::Good;
  long seconds = 0;
};

std::string FormatReviewLine(const ReviewLine& line);  // CR LF included
// A grade line's first five fields, "DATE","TIME","PAK","REFERENCE","WAY",
// as every line of the log that speaks of a grade begins.
std::string GradeLineHead(const std::tm& when, std::string_view pak, std::string_view reference,
                          Way way);

// One line without its end (a CR before the LF is allowed). Anything else
// than a whole line of the seven fields, each in shape, gives nothing.
std::optional<ReviewLine> ParseReviewLine(std::string_view line);

// The same fields without copying, for replaying a long log: views into the
// line given.
struct ReviewFields {
  long day;  // DayNumber of the date
  int secondOfDay;
  std::string_view pak, reference;  // reference still with doubled quotes
  bool referenceHasQuotes;
  Way way;
  fsrs::Grade grade;
  long seconds;
};
std::optional<ReviewFields> ParseReviewFields(std::string_view line);

// Where an appended line lies, for taking it back.
using Appended = console::Appended;

// Appends `line` to the log at `path` (created when missing) in one write
// under the log's lock and makes it durable before returning (see
// console::AppendLine: a line a kill cut short is closed with a tab first, so
// it can never read as whole). Failures throw console::Failure; a failed
// write leaves the file as it was.
Appended AppendReview(const std::string& path, const ReviewLine& line);

// Takes back what `appended` wrote, under the lock, only when it is still the
// end of the file (no other session has written since): the file is then
// byte for byte what it was before. True when it was taken back.
bool TakeBackReview(const std::string& path, const Appended& appended);

// Calls `each` for every whole line of the log (a missing log has none) with
// its text, line end removed. The last line is skipped when no line end
// follows it: a kill cut it short; so is a line of 64 KiB or more. Reads in
// blocks, so memory does not grow with the log.
void ForEachLogLine(const std::string& path, const std::function<void(std::string_view)>& each);

// The same, one line at a time: `while (lines.Next(line)) ...`.
class LogLines {
 public:
  explicit LogLines(const std::string& path);  // a missing log has no lines
  ~LogLines();
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;
  bool Next(std::string_view& line);

 private:
  bool Fill();
  std::string path_;
  int fd_ = -1;
  std::string buf_;
  std::size_t at_ = 0, end_ = 0;
  bool skipping_ = false;  // within a line too long to be one
};

}  // namespace kestrane::study
