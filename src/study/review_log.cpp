/*
 * Turns a study grade into one quoted, comma-separated log line and reads such lines back,
 * strictly enough that one field out of shape drops the whole line. FormatReviewLine builds on
 * GradeLineHead, and ParseReviewFields does the checking that ParseReviewLine relies on before it
 * copies the views into owned strings. Dates pass through DayNumber and DateOfDay, which undo each
 * other for valid dates. LogLines supplies raw lines from a fixed buffer: Next hands out views
 * into it and calls Fill when no whole line is left.
 */
#include "study/review_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "storage/delimited.hpp"
#include "storage/errno_failure.hpp"

namespace kestrane::study {

namespace {

// Reads a quoted field at `i`; `out` gets the text with its quotes still
// doubled. Returns false when the line is not shaped so.
bool QuotedField(std::string_view line, std::size_t& i, std::string_view& out, bool& hasQuotes) {
  auto quoted = console::ReadQuoted(line, i);
  if (!quoted) return false;
  out = quoted->text;
  hasQuotes = quoted->doubledQuotes;
  return true;
}

// Steps over one comma; on false `i` has not moved.
bool Comma(std::string_view line, std::size_t& i) {
  if (i >= line.size() || line[i] != ',') return false;
  ++i;
  return true;
}

// Reads exactly `n` decimal digits, so signs and blanks are refused. On false `value` may be unset
// or half built and must not be used.
bool Digits(std::string_view text, std::size_t at, std::size_t n, int& value) {
  if (at + n > text.size()) return false;
  value = 0;
  for (std::size_t k = at; k < at + n; ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
    value = value * 10 + (text[k] - '0');
  }
  return true;
}

}  // namespace

std::string_view WayText(Way w) {
  return w == Way::ReferenceToVerse ? "R--V" : "V--R";
}

std::string_view GradeText(fsrs::Grade g) {
  switch (g) {
    case fsrs::Grade::Again:
      return "again";
    case fsrs::Grade::Hard:
      return "hard";
    case fsrs::Grade::Good:
      return "good";
    case fsrs::Grade::Easy:
      return "easy";
  }
  return "good";
}

long DayNumber(int y, int m, int d) {
  // Days from the civil calendar (proleptic Gregorian).
  y -= m <= 2;
  // Rounds down for negative years too: y = -1 gives -400 / 400 = -1, where plain division would
  // give 0.
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  // Years are counted from March, so a leap day falls at the end: March is month 0 and February
  // 11. For 1970-01-01, y is 1969, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

long DayNumber(const std::tm& when) {
  return DayNumber(when.tm_year + 1900, when.tm_mon + 1, when.tm_mday);
}

std::tm DateOfDay(long z) {
  z += 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long y = yoe + era * 400;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // The March-based month again: doy 306 gives mp 10, which becomes January, and d = 306 - 306 + 1
  // = 1.
  long mp = (5 * doy + 2) / 153;
  long d = doy - (153 * mp + 2) / 5 + 1;
  long m = mp + (mp < 10 ? 3 : -9);
  std::tm t{};
  // January and February belong to the March-based year before, so they get one year back.
  t.tm_year = static_cast<int>(y + (m <= 2) - 1900);
  t.tm_mon = static_cast<int>(m - 1);
  t.tm_mday = static_cast<int>(d);
  // The added 7 keeps the remainder from going negative: day -1 gives (-1 + 7 + 4) % 7 = 3, a
  // Wednesday.
  t.tm_wday = static_cast<int>(((z - 719468) % 7 + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return t;
}

std::string GradeLineHead(const std::tm& when, std::string_view pak, std::string_view reference,
                          Way way) {
  char date[32], time[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", when.tm_year + 1900, when.tm_mon + 1,
                when.tm_mday);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", when.tm_hour, when.tm_min, when.tm_sec);
  return console::CsvQuoted(date) + "," + console::CsvQuoted(time) + "," + console::CsvQuoted(pak) +
         "," + console::CsvQuoted(reference) + "," + console::CsvQuoted(WayText(way));
}

std::string FormatReviewLine(const ReviewLine& line) {
  // A negative duration is written as 0, because the parser takes digits alone and a minus sign
  // would cost the whole line.
  return GradeLineHead(line.when, line.pak, line.reference, line.way) + "," +
         console::CsvQuoted(GradeText(line.grade)) + "," +
         std::to_string(std::max(line.seconds, 0L)) + "\r\n";
}

std::optional<ReviewFields> ParseReviewFields(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ReviewFields f{};
  std::size_t i = 0;
  std::string_view date, time, way, grade;
  bool q = false;
  int y, mo, d, h, mi, s;
  // The usual start, "YYYY-MM-DD","HH:MM:SS", at fixed places; any other
  // goes the long way (and is held to the same shape there).
  if (line.size() > 24 && line[0] == '"' && line[11] == '"' && line[12] == ',' && line[13] == '"' &&
      line[22] == '"' && line[23] == ',') {
    // Leaves `i` on the comma after the time, where the long way leaves it too, so the checks
    // below serve both.
    date = line.substr(1, 10);
    time = line.substr(14, 8);
    i = 23;
  } else if (!QuotedField(line, i, date, q) || q || !Comma(line, i) ||
             !QuotedField(line, i, time, q) || q) {
    return std::nullopt;
  }
  if (date.size() != 10 || date[4] != '-' || date[7] != '-' || !Digits(date, 0, 4, y) ||
      !Digits(date, 5, 2, mo) || !Digits(date, 8, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31)
    return std::nullopt;
  // Second 60 is let through, as a leap second has it.
  if (time.size() != 8 || time[2] != ':' || time[5] != ':' || !Digits(time, 0, 2, h) ||
      !Digits(time, 3, 2, mi) || !Digits(time, 6, 2, s) || h > 23 || mi > 59 || s > 60)
    return std::nullopt;
  // Doubled quotes are refused here, since only the reference has a flag to tell the caller that
  // its text still needs undoubling.
  if (!Comma(line, i) || !QuotedField(line, i, f.pak, q) || q || f.pak.empty()) return std::nullopt;
  if (!Comma(line, i) || !QuotedField(line, i, f.reference, f.referenceHasQuotes))
    return std::nullopt;
  if (!Comma(line, i) || !QuotedField(line, i, way, q)) return std::nullopt;
  // Fixed-length compares, which the compiler makes a load and a compare.
  auto is = [](std::string_view text, const char(&word)[5]) {
    // The length is tested first, so the compare stays within the field; the fifth char of `word`
    // is its terminator.
    return text.size() == 4 && std::memcmp(text.data(), word, 4) == 0;
  };
  if (is(way, "R--V"))
    f.way = Way::ReferenceToVerse;
  else if (is(way, "V--R"))
    f.way = Way::VerseToReference;
  else
    return std::nullopt;
  if (!Comma(line, i) || !QuotedField(line, i, grade, q)) return std::nullopt;
  if (is(grade, "good"))
    f.grade = fsrs::Grade::Good;
  else if (grade.size() == 5 && std::memcmp(grade.data(), "again", 5) == 0)
    f.grade = fsrs::Grade::Again;
  else if (is(grade, "hard"))
    f.grade = fsrs::Grade::Hard;
  else if (is(grade, "easy"))
    f.grade = fsrs::Grade::Easy;
  else
    return std::nullopt;
  // One to nine digits: the largest value, 999999999, fits even a 32-bit long.
  if (!Comma(line, i) || i >= line.size() || line.size() - i > 9) return std::nullopt;
  f.seconds = 0;
  for (; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') return std::nullopt;
    f.seconds = f.seconds * 10 + (line[i] - '0');
  }
  f.day = DayNumber(y, mo, d);
  // For example, 09:15:02 gives 32400 + 900 + 2 = 33302.
  f.secondOfDay = h * 3600 + mi * 60 + s;
  return f;
}

std::optional<ReviewLine> ParseReviewLine(std::string_view text) {
  auto f = ParseReviewFields(text);
  if (!f) return std::nullopt;
  ReviewLine line;
  line.when = DateOfDay(f->day);
  line.when.tm_hour = f->secondOfDay / 3600;
  line.when.tm_min = f->secondOfDay / 60 % 60;
  line.when.tm_sec = f->secondOfDay % 60;
  line.pak = std::string(f->pak);
  line.reference =
      f->referenceHasQuotes ? console::Undoubled(f->reference) : std::string(f->reference);
  line.way = f->way;
  line.grade = f->grade;
  line.seconds = f->seconds;
  return line;
}

Appended AppendReview(const std::string& path, const ReviewLine& line) {
  return console::AppendLine(path, ReviewLogName, FormatReviewLine(line));
}

bool TakeBackReview(const std::string& path, const Appended& appended) {
  return console::TakeBackLine(path, ReviewLogName, appended);
}

LogLines::LogLines(const std::string& path) : path_(path), buf_(1 << 16, '\0') {
  fd_ = console::OpenLogToRead(path, ReviewLogName);
}

LogLines::~LogLines() {
  if (fd_ >= 0) ::close(fd_);
}

// Moves what is left to the front and reads more after it; false at the end.
bool LogLines::Fill() {
  if (fd_ < 0) return false;
  // This move overwrites the text that earlier views point at, so a line from Next holds only
  // until the following call.
  if (at_ > 0) {
    std::memmove(buf_.data(), buf_.data() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
  }
  if (end_ == buf_.size()) {
    // A line as long as the whole block is no line of the log: skipped, up
    // to its end, so no file's shape can take all memory.
    end_ = 0;
    skipping_ = true;
  }
  // A read broken off by a signal is tried again; other errors throw. A read of zero bytes is the
  // end of the file.
  for (;;) {
    ssize_t n = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) console::RaiseErrno(errno, "read", ReviewLogName);
    end_ += static_cast<std::size_t>(n);
    return n > 0;
  }
}

bool LogLines::Next(std::string_view& line) {
  for (;;) {
    const char* from = buf_.data() + at_;
    if (const void* nl = std::memchr(from, '\n', end_ - at_)) {
      std::size_t len = static_cast<std::size_t>(static_cast<const char*>(nl) - from);
      line = std::string_view(from, len);
      // Steps past the line end as well, before the skip test, so a dropped tail is consumed and
      // the loop goes on with the line after it.
      at_ += len + 1;
      if (std::exchange(skipping_, false)) continue;  // the end of a line too long
      return true;
    }
    // What is left after the last line end, with nothing more to read, is a
    // line a kill cut short: skipped.
    if (!Fill()) return false;
  }
}

// The text passed to `each` is a view into the reader's buffer: copy it to keep it beyond the
// call.
void ForEachLogLine(const std::string& path, const std::function<void(std::string_view)>& each) {
  LogLines lines(path);
  std::string_view line;
  while (lines.Next(line)) each(line);
}

}  // namespace kestrane::study
