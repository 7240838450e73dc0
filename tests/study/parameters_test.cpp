// The parameters line of REVIEW.DAT, and kestrane optimize writing it:
// which line is in use, what is not trusted, that study, due and progress
// schedule by it, that a short history changes nothing and --reset goes
// back to the defaults.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "cli/optimize_command.hpp"
#include "cli/progress_text.hpp"
#include "study/commands.hpp"
#include "study/parameters_line.hpp"
#include "study/review_log.hpp"
#include "study/schedule.hpp"
#include "testkit.hpp"

namespace kestrane::study {
namespace {

// Sets only the first weight, so a test can tell by w[0] alone which line was read. The other
// weights keep the values a new ParametersLine starts with.
ParametersLine Fitted(const char* instant, double retention, double w0) {
  ParametersLine p;
  p.instant = instant;
  p.parameters.retention = retention;
  p.parameters.w[0] = w0;
  p.source = "optimize";
  return p;
}

// A full round trip: format, recognise, refuse as a grade, parse, compare. The doubles are
// compared with ==, so the text must carry enough digits to give back the very same value;
// 0.1234567890123 and 0.3 have no exact binary form and would show any rounding.
TEST(ParametersLine, WrittenAndReadBackExactlyAndNeverTakenForAGrade) {
  ParametersLine p = Fitted("2026-12-25T06:20:53Z", 0.85, 0.1234567890123);
  p.parameters.w[20] = 0.3;
  std::string text = FormatParametersLine(p);
  // The 33 characters are 5 for the kind, 20 for the instant, 4 for 0.85, three commas and the
  // first digit of w[0]. Retention must therefore be written in its short form, with no padding or
  // trailing digits.
  EXPECT_EQ(text.substr(0, 33), "FSRS6,2026-12-25T06:20:53Z,0.85,0");
  ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
  // The CR stays on the line here, while the next test strips both CR and LF before parsing, so
  // the parser has to accept either ending. The view points into `text`, which must outlive it.
  std::string_view line(text.data(), text.size() - 1);  // without the LF, as read
  EXPECT_TRUE(IsParametersLine(line));
  EXPECT_FALSE(ParseReviewFields(line));  // an older program skips it
  auto back = ParseParametersLine(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->instant, p.instant);
  EXPECT_EQ(back->parameters.w, p.parameters.w);  // bit for bit
  EXPECT_EQ(back->parameters.retention, 0.85);
  EXPECT_EQ(back->source, "optimize");
  EXPECT_EQ(UtcInstant(0), "1970-01-01T00:00:00Z");
}

// Every entry must fail to parse yet still be recognised as a parameters line. The two answers are
// kept apart so that a reader can count such a line as ignored instead of taking it for a damaged
// grade.
TEST(ParametersLine, AnythingOutOfShapeOrBoundsIsNotTrusted) {
  const std::string good = FormatParametersLine(Fitted("2026-12-25T06:20:53Z", 0.9, 0.5));
  const std::string w = good.substr(32, good.find(",optimize") - 32);
  ASSERT_TRUE(ParseParametersLine(good.substr(0, good.size() - 2)));
  for (const std::string& bad : {
           "FSRS7,2026-12-25T06:20:53Z,0.9," + w + ",optimize",  // another kind
           "FSRS6,2026-12-25 06:20:53,0.9," + w + ",optimize",   // not a UTC instant
           "FSRS6,2026-13-25T06:20:53Z,0.9," + w + ",optimize",
           "FSRS6,2026-12-25T06:20:53Z,1.5," + w + ",optimize",  // retention
           "FSRS6,2026-12-25T06:20:53Z,nan," + w + ",optimize",
           "FSRS6,2026-12-25T06:20:53Z,0.9," + w + ",someone",  // who wrote it
           "FSRS6,2026-12-25T06:20:53Z,0.9," + w + ",optimize,x",
           "FSRS6,2026-12-25T06:20:53Z,0.9," + w + ";1,optimize",  // 22 weights
           "FSRS6,2026-12-25T06:20:53Z,0.9," + w.substr(w.find(';') + 1) + ",optimize",
           "FSRS6,2026-12-25T06:20:53Z,0.9,500" + w.substr(w.find(';')) + ",optimize",  // bounds
           "FSRS6,2026-12-25T06:20:53Z,0.9,inf" + w.substr(w.find(';')) + ",optimize",
           "FSRS6,2026-12-25T06:20:53Z,0.9,0x1" + w.substr(w.find(';')) + ",optimize",
           std::string("FSRS6"),
       }) {
    EXPECT_FALSE(ParseParametersLine(bad)) << bad;
    // Recognition is looser than parsing: another kind number such as FSRS7 and a bare FSRS6 with
    // no fields both pass it.
    EXPECT_TRUE(IsParametersLine(bad)) << bad;
  }
}

// Builds one log line at nine o'clock on the given date. struct tm counts years from 1900 and
// months from 0, so 2026-12-01 is stored as 126, 11, 1. A grade word starting with 'a' gives Again
// and any other word gives Good. The way is left at ReviewLine's default, which the lookups by
// Way::ReferenceToVerse rely on.
std::string Grade(const char* date, const char* ref, const char* grade) {
  ReviewLine l;
  std::sscanf(date, "%d-%d-%d", &l.when.tm_year, &l.when.tm_mon, &l.when.tm_mday);
  l.when.tm_year -= 1900;
  l.when.tm_mon -= 1;
  l.when.tm_hour = 9;
  l.pak = "PS.PAK";
  l.reference = ref;
  l.grade = grade[0] == 'a' ? fsrs::Grade::Again : fsrs::Grade::Good;
  return FormatReviewLine(l);
}

// The newest by instant, not by place; bad lines counted and passed over;
// the replay counts none of them as damaged and schedules by the newest.
TEST(ParametersLine, TheNewestSoundLineIsInUseEverywhere) {
  testkit::TempDir dir;
  std::string log = Grade("2026-12-01", "Psalm 23:1", "again");
  log += FormatParametersLine(Fitted("2026-12-20T10:00:00Z", 0.8, 9.0));
  log += FormatParametersLine(Fitted("2026-12-10T10:00:00Z", 0.95, 0.5));  // older, later
  log += "FSRS6,garbage\r\n";
  // This line has the latest instant of all, 2026-12-30, so it would win if its kind were not
  // checked before its date.
  log += "FSRS9,2026-12-30T10:00:00Z,0.9,1,optimize\r\n";
  log += Grade("2026-12-02", "Psalm 23:1", "good");
  dir.Write(ReviewLogName, log);
  const std::string path = dir.Path(ReviewLogName);
  ParametersInUse in = ReadParameters(path);
  ASSERT_TRUE(in.newest);
  EXPECT_EQ(in.newest->parameters.w[0], 9.0);
  // Only the two unsound lines count as ignored. The sound line of 2026-12-10 is merely older and
  // is not reported.
  EXPECT_EQ(in.ignored, 2u);
  EXPECT_NE(IgnoredNote("due", in.ignored).find("ignored 2 parameters lines"), std::string::npos);
  ReplayCounts counts;
  // One thread and three must agree on the totals. `counts` is shared by both rounds, so 6 in the
  // second round also shows that ReplayLog starts its counts afresh instead of adding to them.
  for (std::size_t threads : {1, 3}) {
    ReplaySplit split{threads, 64};
    ReplayLog(path, {}, &counts, &split);
    EXPECT_EQ(counts.damaged, 0u);
    // Two grades, two sound parameters lines and two ignored ones: parameters lines count as lines
    // of the log although they grade nothing.
    EXPECT_EQ(counts.lines, 6u);
  }

  console::FileSystem fs(dir.path);
  StudyArgs a;
  std::ostringstream notes;
  // With no options given, both weights and retention come from the newest sound line, and the
  // note on ignored lines goes to the stream passed in. The second call below passes no stream.
  SessionOptions o = OptionsFor(fs, a, &notes, "due");
  EXPECT_EQ(o.parameters.w[0], 9.0);
  EXPECT_EQ(o.parameters.retention, 0.8);
  EXPECT_NE(notes.str().find("kestrane: due: REVIEW.DAT: ignored 2"), std::string::npos);
  auto given = ParseStudyArgs({"--retention", "0.9"});
  ASSERT_TRUE(given) << given.error().what;
  a = *given;
  o = OptionsFor(fs, a);
  // An explicit retention replaces only the retention; the weights still come from the log.
  EXPECT_EQ(o.parameters.w[0], 9.0);
  EXPECT_EQ(o.parameters.retention, 0.9);  // the command line wins
  // A card first graded Again starts at w[0] days of stability.
  const Schedule fit = ReplayLog(path, o.parameters), defaults = ReplayLog(path);
  // ReplayLog does not pick up the log's own parameters: called with the path alone it schedules
  // by the defaults, so callers must pass what OptionsFor found.
  const CardState* withFit = fit.Find("PS.PAK", "Psalm 23:1", Way::ReferenceToVerse);
  const CardState* withDefaults = defaults.Find("PS.PAK", "Psalm 23:1", Way::ReferenceToVerse);
  ASSERT_TRUE(withFit && withDefaults);
  // The Good of the second day has already changed both stabilities, so the test asks for a wide
  // margin and not for the exact ratio of the two starting values.
  EXPECT_GT(withFit->memory.stability, 5 * withDefaults->memory.stability);
  EXPECT_EQ(cli::ParametersText(in, in.newest->parameters.retention),
            "Parameters: fitted to this history by kestrane optimize, in use since "
            "2026-12-20 10:00 UTC; retention 0.80.\n");
}

// Found wherever they lie: the first line, across the reader's blocks of a
// MiB; a last line a kill cut short is not one.
TEST(ParametersLine, FoundAcrossBlocksAndNeverFromACutLine) {
  // The three lines have rising instants and w[0] of 0.5, 2.0 and 3.0, so the weight read back
  // names the line that was chosen.
  testkit::TempDir dir;
  std::string log = FormatParametersLine(Fitted("2026-01-01T00:00:00Z", 0.9, 0.5));
  const std::string grade = Grade("2026-12-01", "Psalm 23:1", "good");
  while (log.size() + grade.size() < (1u << 20) - 20) log += grade;
  // The grades stop a little more than 20 bytes short of 1 MiB, so this line starts before the
  // block boundary and ends after it. The assertion below checks that it really crosses.
  log += FormatParametersLine(Fitted("2026-02-01T00:00:00Z", 0.9, 2.0));
  ASSERT_GT(log.size(), 1u << 20);
  log += grade;
  std::string cut = FormatParametersLine(Fitted("2026-03-01T00:00:00Z", 0.9, 3.0));
  // Only the final LF is missing. The line is otherwise whole and the newest, so taking it would
  // give 3.0; it must be neither used nor counted as ignored.
  dir.Write(ReviewLogName, log + cut.substr(0, cut.size() - 1));
  ParametersInUse in = ReadParameters(dir.Path(ReviewLogName));
  ASSERT_TRUE(in.newest);
  EXPECT_EQ(in.newest->parameters.w[0], 2.0);
  EXPECT_EQ(in.ignored, 0u);
  dir.Write(ReviewLogName, log.substr(0, log.find('\n') + 1));
  in = ReadParameters(dir.Path(ReviewLogName));
  ASSERT_TRUE(in.newest);
  EXPECT_EQ(in.newest->parameters.w[0], 0.5);
  // A log that does not exist gives no parameters and raises no failure.
  EXPECT_FALSE(ReadParameters(dir.Path("NONE.DAT")).newest);
}

// A history of the optimiser's test data as REVIEW.DAT.
std::string LogOf(const std::string& history, std::size_t most = 1u << 30) {
  std::ifstream in(std::string(KESTRANE_SOURCE_DIR) + "/tests/study/optimizer/" + history + ".tsv");
  std::string log;
  int card, day, grade;
  const long start = DayNumber(2025, 1, 1);
  // Days in the history are offsets from 2025-01-01, so day 31 becomes 2025-02-01. Each card gets
  // a reference of its own, which keeps its grades together when the log is read back. `most`
  // limits the grades taken, not the cards.
  for (std::size_t n = 0; n < most && in >> card >> day >> grade; ++n) {
    ReviewLine l;
    l.when = DateOfDay(start + day);
    l.pak = "SIM.PAK";
    l.reference = "REF " + std::to_string(card);
    l.grade = static_cast<fsrs::Grade>(grade);
    log += FormatReviewLine(l);
  }
  return log;
}

// Runs the command in this process and replaces `out` and `err` with what it wrote. The clock is
// fixed, so the instant in the recorded line can be compared exactly.
int Optimize(const testkit::TempDir& dir, const std::vector<std::string>& args, std::string& out,
             std::string& err, bool terminal = false) {
  console::FileSystem fs(dir.path);
  std::ostringstream o, e;
  int code = cli::OptimizeCommand(args, o, e, fs, 1798179653, terminal);  // 2026-12-25T06:20:53Z
  out = o.str();
  err = e.str();
  return code;
}

// The steps build on one another in the same directory: the fit writes a line, the run for another
// PAK must leave the log byte for byte as it was, and the reset must then override the fit.
TEST(OptimizeCommand, FitsRecordsAndResets) {
  testkit::TempDir dir;
  dir.Write(ReviewLogName, LogOf("large-varied"));
  std::string out, err;
  ASSERT_EQ(Optimize(dir, {}, out, err, true), 0) << err;
  // On a terminal: each stage's passes as they go, the line cleared at the end.
  EXPECT_NE(err.find("\rfitting the earlier part: pass 1 of 5, "), std::string::npos) << err;
  EXPECT_NE(err.find("\rfitting all: pass 5 of 5, 100 %"), std::string::npos) << err;
  // A carriage return and the terminal's erase-to-end-of-line sequence, four characters in all, so
  // no progress text is left in front of the report.
  EXPECT_EQ(err.substr(err.size() - 4), "\r\x1b[K");
  // 14814 grades less 13214 reviews is 1600, one for each card: a card's first grade has no
  // earlier one to predict it from.
  EXPECT_NE(out.find("Used 13214 reviews of 1600 cards (of 14814 grades"), std::string::npos)
      << out;
  EXPECT_NE(out.find("  defaults     0.35"), std::string::npos) << out;
  EXPECT_NE(out.find("Kept the fitted parameters"), std::string::npos) << out;
  auto in = ReadParameters(dir.Path(ReviewLogName));
  ASSERT_TRUE(in.newest);
  EXPECT_EQ(in.newest->instant, "2026-12-25T06:20:53Z");
  EXPECT_EQ(in.newest->source, "optimize");
  EXPECT_NE(in.newest->parameters.w, fsrs::DefaultWeights);

  // Another PAK's grades only: none, so nothing is fitted and nothing written.
  const std::string before = dir.Read(ReviewLogName);
  EXPECT_EQ(Optimize(dir, {"OTHER.PAK"}, out, err), 1);
  EXPECT_NE(out.find("at least 400 such reviews: 400 more. Nothing changed."), std::string::npos)
      << out;
  EXPECT_EQ(dir.Read(ReviewLogName), before);

  // The clock reads the same as in the fit above, so the reset cannot win by a later time: the
  // line written last has to be the one in use.
  ASSERT_EQ(Optimize(dir, {"--reset", "--retention=0.85"}, out, err), 0) << err;
  in = ReadParameters(dir.Path(ReviewLogName));
  ASSERT_TRUE(in.newest);
  EXPECT_EQ(in.newest->parameters.w, fsrs::DefaultWeights);
  EXPECT_EQ(in.newest->parameters.retention, 0.85);
  EXPECT_EQ(in.newest->source, "reset");

  // Usage errors return 2, unlike the 1 for too short a history: a retention out of range, a reset
  // given a PAK, an unknown option and an option without its value.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--retention", "2"}, {"--reset", "SIM.PAK"}, {"--weekly"}, {"--retention"}})
    EXPECT_EQ(Optimize(dir, bad, out, err), 2) << bad[0];
}

TEST(OptimizeCommand, ShortOfTheMinimumSaysHowManyMoreAndChangesNothing) {
  testkit::TempDir dir;
  dir.Write(ReviewLogName, LogOf("small-fast", 300));
  const std::string before = dir.Read(ReviewLogName);
  std::string out, err;
  EXPECT_EQ(Optimize(dir, {}, out, err), 1);
  // The expected shortfall is worked out from the log itself, so the test holds if the data or the
  // minimum changes. The assertion that n is below the minimum also keeps the unsigned subtraction
  // from wrapping.
  auto used = optimize::CardsOfLog(dir.Path(ReviewLogName));
  const std::size_t n = optimize::ScoredReviews(used.cards);
  ASSERT_LT(n, optimize::MinimumReviews);
  EXPECT_NE(out.find(std::to_string(optimize::MinimumReviews - n) + " more. Nothing changed."),
            std::string::npos)
      << out;
  EXPECT_EQ(dir.Read(ReviewLogName), before);
}

// Each entry is a day and a grade, and a review falls in the bucket of its gap since the card's
// previous one. Days 0, 1, 4 give gaps of 1 and 3; days 0, 3, 43 give 3 and 40. Bucket 3-4 thus
// holds one pass and one failure, recalled 0.5, and the gap of 40 lands in the bucket from 31.
TEST(RetentionCurve, PredictedAgainstRecalledPerBucket) {
  // Two cards: passed after 1 and 3 days, failed after 3 and 40.
  std::vector<optimize::Card> cards = {{{0, 3}, {1, 3}, {4, 1}}, {{0, 3}, {3, 3}, {43, 1}}};
  auto rows = cli::RetentionCurve(cards, fsrs::DefaultWeights);
  std::map<int, cli::CurveRow> by;
  for (const auto& r : rows) by[r.from] = r;
  EXPECT_EQ(by[1].reviews, 1u);
  EXPECT_EQ(by[1].recalled, 1.0);
  EXPECT_EQ(by[3].reviews, 2u);
  EXPECT_EQ(by[3].recalled, 0.5);
  EXPECT_EQ(by[31].reviews, 1u);
  EXPECT_EQ(by[31].recalled, 0.0);
  EXPECT_GT(by[1].predicted, by[31].predicted);
  EXPECT_EQ(by[2].reviews, 0u);
  std::string chart = cli::RetentionCurveChart(rows);
  EXPECT_NE(chart.find("\n3-4" + std::string(15, ' ') + "2      91.5%     50.0%  ███"),
            std::string::npos)
      << chart;
  EXPECT_EQ(chart.find("\n2 "), std::string::npos) << chart;  // empty buckets left out
  std::string csv = cli::RetentionCurveCsv(rows);
  // The header's line feed is at offset 44, so searching from 50 finds the end of the first row.
  // The six characters of the predicted value are copied from the output, which leaves that number
  // unpinned while the layout around it is checked.
  EXPECT_EQ(csv.substr(0, csv.find('\n', 50)),
            "days_from,days_to,reviews,predicted,recalled\n1,1,1," +
                csv.substr(csv.find("1,1,1,") + 6, 6) + ",1.0000");
  // The last bucket has no upper end, so days_to is empty. Unlike the chart, the CSV keeps rows
  // without reviews, with zeros.
  EXPECT_NE(csv.find("\n366,,0,0.0000,0.0000\n"), std::string::npos);
  EXPECT_EQ(cli::RetentionCurveChart(cli::RetentionCurve({}, fsrs::DefaultWeights)),
            "No reviews a day or more after the one before yet.\n");
}

}  // namespace
}  // namespace kestrane::study
