// kestrane progress: verse by verse and way by way, what is known, what is
// weak and what keeps slipping, as the review log's replay gives it; and the
// reviews of each day as charts. Pure, but for ReadHistory reading the log.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_line.hpp"
#include "storage/files.hpp"
#include "study/schedule.hpp"

namespace kestrane::cli {

// By the interval the last grade gave: under a week the scheduler does
// not trust the card yet; past a month it is kept for good.
enum class CardProgress { New, Learning, Known, Memorised };
inline constexpr int KnownFromDays = 7;         // learning below
inline constexpr int MemorisedAfterDays = 30;   // memorised above
inline constexpr int LeechLapses = 8;           // missed this often: a leech
std::string_view ProgressName(CardProgress p);  // "new", "learning", ...

struct ProgressRow {
  std::string pak;        // "WORD.PAK"
  std::string reference;  // UTF-8
  study::Way way = study::Way::ReferenceToVerse;
  CardProgress state = CardProgress::New;
  int interval = 0;            // days from the last grade to due; 0 when new
  std::optional<long> dueDay;  // none when new
  int reviews = 0, lapses = 0;
  bool leech = false;
};

// A row per card and way, the two ways of a verse together, in the order
// of the cards given.
std::vector<ProgressRow> ProgressRows(const std::vector<study::StudyCard>& cards,
                                      const study::Schedule& schedule);
std::vector<ProgressRow> ProgressRows(const std::vector<pak::CardKey>& cards,
                                      const study::Schedule& schedule);

// UTF-8 for the terminal: per PAK a summary line and a table, of rows as
// ProgressRows gives them (a PAK's rows together, a verse's ways together).
std::string ProgressTable(const std::vector<ProgressRow>& rows);
// CSV with ISO dates: pak,reference,way,state,interval,due,reviews,lapses,leech.
std::string ProgressCsv(const std::vector<ProgressRow>& rows);

// The reviews of each day, per way (index 0 R--V, 1 V--R).
struct DayReviews {
  int reviews = 0;   // every grade
  int tested = 0;    // grades of cards graded before (a first grade tests nothing)
  int recalled = 0;  // of those, the ones not Again
};
struct ReviewHistory {
  std::map<long, std::array<DayReviews, 2>> days;  // by DayNumber
};
// The history of the PAKs in `paks` (their log keys) from the log at
// `path`; lines that are not a review are skipped.
ReviewHistory ReadHistory(const std::string& path, const std::set<std::string>& paks);

// Reviews per day and retention (recalled / tested) per day, one chart for
// each way, a column per day with dates along the bottom; the latest
// ChartWidth days when there are more.
std::string ProgressChart(const ReviewHistory& history);

inline constexpr const char* ProgressUsage =
    "Usage: kestrane progress [--csv | --chart] [--retention R] [NAME.PAK ...]\n"
    "       kestrane progress --retention-curve [--csv] [NAME.PAK ...]\n"
    "       kestrane progress --map [--all] [--csv | --svg FILE] [NAME.PAK ...]\n"
    "       kestrane progress --words [--csv] [NAME.PAK ...]\n";

// kestrane progress ARGS: the PAKs named, or every *.PAK in `fs`, with the
// REVIEW.DAT beside them, scheduled for the retention study was given
// (--retention R, as for study). 0 done, 1 a PAK could not be read, 2 usage.
int ProgressCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    console::FileSystem& fs);
// The same from the words read against ProgressOptions.
int Progress(const console::Args& args, std::ostream& out, std::ostream& err,
             console::FileSystem& fs);

// --cram and --new are refused with a word of their own.
inline constexpr console::Option ProgressOptions[] = {
    {"--csv"},
    {"--chart"},
    {"--retention", console::Takes::Value},
    {"--retention-curve"},
    {"--map"},
    {"--all"},
    {"--svg", console::Takes::Value, {}, "a file name"},
    {"--words"},
    {"--new", console::Takes::Value},
    {"--cram"},
};

}  // namespace kestrane::cli
