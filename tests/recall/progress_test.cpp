/*
 * Checks how a review log becomes progress: the state and counts of a card, the table, the CSV,
 * the chart and the exit codes of the command that prints them. A fixture writes one PAK and one
 * REVIEW.DAT; the log is replayed into a schedule, the schedule is joined with the cards into
 * rows, and the rows are printed. The chart takes another path, from the log straight into a
 * history by day. The expected numbers are sums over the fixture's log lines, so a line added or
 * removed there moves counts, percentages and bars in several tests at once.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/optimize_command.hpp"
#include "cli/progress_text.hpp"
#include "pak/record.hpp"
#include "recall/recall_fixture.hpp"
#include "study/schedule.hpp"
#include "testkit.hpp"

namespace kestrane::cli {
namespace {

// Time, PAK and the last number are fixed, so two lines differ just by date, reference, way and
// grade. The arguments go between the quotes unescaped, so none may hold a quote itself.
std::string Line(const char* date, const char* ref, const char* way, const char* grade) {
  return std::string("\"") + date + "\",\"09:00:00\",\"PS.PAK\",\"" + ref + "\",\"" + way +
         "\",\"" + grade + "\",7\r\n";
}

// Three verses of Psalm 23 and a log with known grades:
//   23:1 R--V  good, good, good, easy over six weeks     -> memorised
//   23:1 V--R  good, again                               -> learning
//   23:2 R--V  missed 8 times running                    -> a leech
//   23:2 V--R  missed 7 times, then good                 -> not yet a leech
//   23:3 R--V  good, good                                -> known
//   23:3 V--R  never graded                              -> new
// and lines of another PAK, a damaged line and a cut last line, none of
// which count.
struct Fixture {
  testkit::TempDir dir;
  std::vector<study::StudyCard> cards;
  std::string pak;
  Fixture() {
    for (auto [ref, verse] : std::vector<std::pair<const char*, const char*>>{
             {"Psalm 23:1", testkit::Psalm23_1},
             {"Psalm 23:2",
              "He maketh me to lie down in green pastures: he leadeth me beside the still "
              "waters."},
             {"Psalm 23:3",
              "He restoreth my soul: he leadeth me in the paths of righteousness "
              "for his name's sake."}})
      pak += pak::EncodeRecord(testkit::Verse(ref, verse));
    // The six cards stand verse by verse, R--V before V--R. The tests index the rows by this
    // order: rows[4] is Psalm 23:3 R--V.
    cards = study::CardsOfPak("PS.PAK", pak);
    dir.Write("PS.PAK", pak);
    std::string log;
    // The lines are grouped by card: dates ascend within a card but fall back from 2027-01-10 to
    // 2026-12-02 where the next one begins, so the log as a whole is not in date order.
    log += Line("2026-12-01", "Psalm 23:1", "R--V", "good");
    log += Line("2026-12-03", "Psalm 23:1", "R--V", "good");
    log += Line("2026-12-12", "Psalm 23:1", "R--V", "good");
    log += Line("2027-01-10", "Psalm 23:1", "R--V", "easy");
    log += Line("2026-12-02", "Psalm 23:1", "V--R", "good");
    log += Line("2026-12-04", "Psalm 23:1", "V--R", "again");
    log += Line("2026-12-01", "Psalm 23:3", "R--V", "good");
    log += Line("2026-12-03", "Psalm 23:3", "R--V", "good");
    // Again on a new card counts as a lapse too, so these eight grades give 8 reviews and 8
    // lapses.
    for (const char* day : {"2026-12-01", "2026-12-02", "2026-12-03", "2026-12-04", "2026-12-05",
                            "2026-12-06", "2026-12-07", "2026-12-08"})
      log += Line(day, "Psalm 23:2", "R--V", "again");
    // Seven lapses and the closing good also make 8 reviews, so the two ways of 23:2 differ in
    // lapses alone, and the leech mark is seen to follow lapses, not reviews.
    for (const char* day : {"2026-12-01", "2026-12-02", "2026-12-03", "2026-12-04", "2026-12-05",
                            "2026-12-06", "2026-12-07"})
      log += Line(day, "Psalm 23:2", "V--R", "again");
    log += Line("2026-12-09", "Psalm 23:2", "V--R", "good");
    // Same reference and way as a card of PS.PAK: were the PAK's name ignored, 23:3 R--V would
    // have 3 reviews and a lapse instead of 2 and none.
    log += "\"2026-12-09\",\"09:00:00\",\"OTHER.PAK\",\"Psalm 23:3\",\"R--V\",\"again\",3\r\n";
    // "so-so" is no grade, which makes this the one damaged line the command reports.
    log += "\"2026-12-10\",\"09:00:00\",\"PS.PAK\",\"Psalm 23:3\",\"R--V\",\"so-so\",3\r\n";
    // Stops inside the grade, with no closing quote and no line end. It is dropped without being
    // counted, as the command speaks of 1 damaged line, not 2.
    log += "\"2026-12-10\",\"09:00:00\",\"PS.PAK\",\"Psalm 23:3\",\"R--V\",\"aga";
    dir.Write("REVIEW.DAT", log);
  }
  // The default has to equal the command's own retention of 0.90, because the command's output is
  // compared with Rows().
  std::vector<ProgressRow> Rows(double retention = 0.9) const {
    study::fsrs::Parameters p;
    p.retention = retention;
    return ProgressRows(cards, study::ReplayLog(dir.Path("REVIEW.DAT"), p));
  }
};

TEST(Progress, StatesCountsAndTheLeechFromAKnownLog) {
  Fixture f;
  auto rows = f.Rows();
  struct Want {
    const char* reference;
    study::Way way;
    CardProgress state;
    int reviews, lapses;
    bool leech;
  };
  const auto RV = study::Way::ReferenceToVerse, VR = study::Way::VerseToReference;
  const std::vector<Want> want = {
      {"Psalm 23:1", RV, CardProgress::Memorised, 4, 0, false},
      {"Psalm 23:1", VR, CardProgress::Learning, 2, 1, false},
      {"Psalm 23:2", RV, CardProgress::Learning, 8, 8, true},
      {"Psalm 23:2", VR, CardProgress::Learning, 8, 7, false},
      {"Psalm 23:3", RV, CardProgress::Known, 2, 0, false},
      {"Psalm 23:3", VR, CardProgress::New, 0, 0, false},
  };
  // Asserted rather than expected, because the loop below indexes rows up to want's size.
  ASSERT_EQ(rows.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].reference, want[i].reference);
    EXPECT_EQ(rows[i].way, want[i].way);
    EXPECT_EQ(rows[i].state, want[i].state);
    EXPECT_EQ(rows[i].reviews, want[i].reviews);
    EXPECT_EQ(rows[i].lapses, want[i].lapses);
    EXPECT_EQ(rows[i].leech, want[i].leech);
  }
  // These four checks hold the states to bands of the interval: learning below KnownFromDays,
  // known from there up to and including MemorisedAfterDays, memorised above it.
  EXPECT_GT(rows[0].interval, MemorisedAfterDays);
  EXPECT_LT(rows[1].interval, KnownFromDays);
  EXPECT_GE(rows[4].interval, KnownFromDays);
  EXPECT_LE(rows[4].interval, MemorisedAfterDays);
  // A card never graded has no due day, which the table shows as a dash and the CSV as an empty
  // field.
  EXPECT_FALSE(rows[5].dueDay);

  std::string table = ProgressTable(rows);
  // The reviews are 4 + 2 + 8 + 8 + 2 + 0 = 24. The leech is also one of the 3 learning, so the
  // four states add up to 6 cards without it.
  EXPECT_EQ(table.substr(0, table.find('\n')),
            "PS.PAK: 3 verses, 6 cards in both ways: 1 new, 3 learning, 1 known, 1 memorised; "
            "1 leech, 24 reviews");
  EXPECT_NE(table.find("Psalm 23:2       R--V  learning"), std::string::npos) << table;
  EXPECT_NE(table.find("       8       8  leech\n"), std::string::npos) << table;
  EXPECT_NE(table.find("Psalm 23:3       V--R  new               -  -                 0       0\n"),
            std::string::npos)
      << table;

  std::string csv = ProgressCsv(rows);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "pak,reference,way,state,interval,due,reviews,lapses,leech");
  EXPECT_NE(csv.find("\nPS.PAK,Psalm 23:3,V--R,new,,,0,0,no\n"), std::string::npos) << csv;
  // Matches 23:2 R--V alone, since its other way ends in 8,7,no.
  EXPECT_NE(csv.find(",8,8,yes\n"), std::string::npos) << csv;
}

// The rows are the same from the cards' keys, come verse by verse (in the
// order of each verse's first card) whatever order the cards are given in,
// and a card given twice is a row twice.
TEST(Progress, RowsFromKeysAndFromCardsInAnyOrder) {
  Fixture f;
  const study::Schedule schedule = study::ReplayLog(f.dir.Path("REVIEW.DAT"));
  auto same = [](const ProgressRow& a, const ProgressRow& b) {
    return a.pak == b.pak && a.reference == b.reference && a.way == b.way && a.state == b.state &&
           a.dueDay == b.dueDay && a.reviews == b.reviews && a.lapses == b.lapses &&
           a.leech == b.leech;
  };
  const auto rows = ProgressRows(f.cards, schedule);
  std::vector<pak::CardKey> keys;
  // The name is given in lower case, yet the rows must compare equal on pak, so its case must not
  // show in them.
  pak::AppendCardKeysOfPak("ps.pak", f.pak, keys);
  const auto fromKeys = ProgressRows(keys, schedule);
  ASSERT_EQ(fromKeys.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(same(fromKeys[i], rows[i])) << i;

  std::vector<study::StudyCard> reversed(f.cards.rbegin(), f.cards.rend());
  const auto backwards = ProgressRows(reversed, schedule);
  ASSERT_EQ(backwards.size(), rows.size());
  // i / 2 picks the verse and i % 2 the way: i = 0 gives (2 - 0) * 2 + 0 = 4, and i = 3 gives (2 -
  // 1) * 2 + 1 = 3. The reversed cards begin with a V--R card, so the order of the ways does not
  // come from the input.
  for (std::size_t i = 0; i < rows.size(); ++i)  // verse 23:3 first, each R--V then V--R
    EXPECT_TRUE(same(backwards[i], rows[(2 - i / 2) * 2 + i % 2])) << i;

  std::vector<study::StudyCard> twice = f.cards;
  twice.insert(twice.end(), f.cards.begin(), f.cards.end());
  const auto doubled = ProgressRows(twice, schedule);
  ASSERT_EQ(doubled.size(), 2 * rows.size());
  // Doubles stand side by side, not as a second run after the first: i = 4 and i = 5 both match
  // rows[2].
  for (std::size_t i = 0; i < doubled.size(); ++i) EXPECT_TRUE(same(doubled[i], rows[i / 2])) << i;
}

TEST(Progress, ChartsReviewsAndRetentionPerDayEachWayItsOwn) {
  Fixture f;
  auto history = ReadHistory(f.dir.Path("REVIEW.DAT"), {"PS.PAK"});
  // 2026-12-01: first grades of 23:1, 23:2 and 23:3 R--V and of 23:2 V--R.
  auto first = history.days.at(study::DayNumber(2026, 12, 1));
  EXPECT_EQ(first[0].reviews, 3);
  // A card's first grade is a review but no test of retention, hence 3 reviews and none tested.
  // Index 0 of a day is R--V, index 1 is V--R.
  EXPECT_EQ(first[0].tested, 0);
  EXPECT_EQ(first[1].reviews, 1);
  // 2026-12-03: 23:1 and 23:3 R--V good, 23:2 R--V again, all tested.
  auto third = history.days.at(study::DayNumber(2026, 12, 3));
  EXPECT_EQ(third[0].tested, 3);
  EXPECT_EQ(third[0].recalled, 2);
  EXPECT_FALSE(history.days.count(study::DayNumber(2026, 12, 10)));  // only damaged lines

  std::string chart = ProgressChart(history);
  // A column per day from the first review to the last, dates below.
  const std::string axis = "   0 └" + [] {
    std::string a;
    // 41 columns are the 31 days of December and 10 of January. The string is built by appending
    // because the line character takes several bytes in UTF-8.
    for (int i = 0; i < 41; ++i) a += "─";
    return a;
  }() + "\n      12-01     12-11     12-21     12-31     01-10\n";
  // Two rows make one review, so the 3 reviews of 12-01 fill six rows. The total of 14 is 4 + 2 +
  // 8 over the R--V cards.
  EXPECT_EQ(chart.substr(0, chart.find("\nRetention")),
            "Reviews from 2026-12-01 to 2027-01-10\n"
            "\n"
            "Reviews per day, R--V, reference to verse: 14\n"
            "   5 │\n     │\n   4 │\n     │\n"
            "   3 │█ █\n     │█ █\n   2 │█ █\n     │█ █\n"
            "   1 │████████   █                            █\n"
            "     │████████   █                            █\n" +
                axis)
      << chart;
  // 14 reviews less 3 first grades leave 11; 3 of 23:1 and 1 of 23:3 were recalled, and 4 / 11 is
  // 36%. The third of December, with 2 of 3, stays below the 100% row.
  EXPECT_NE(chart.find("\nRetention, R--V, reference to verse: 36% of 11 reviews recalled\n"
                       "100% │           █                            █\n"),
            std::string::npos)
      << chart;
  EXPECT_NE(chart.find("\nReviews per day, V--R, verse to reference: 10\n"), std::string::npos);
  // 10 reviews less 2 first grades leave 8, of which the closing good of 23:2 is the one recalled:
  // 12.5%, rounded up.
  EXPECT_NE(chart.find("\nRetention, V--R, verse to reference: 13% of 8 reviews recalled\n"),
            std::string::npos);
  EXPECT_EQ(ProgressChart({}), "No reviews recorded yet.\n");
}

TEST(Progress, TheCommandReadsThePaksAndTheLogOfItsDirectory) {
  Fixture f;
  console::FileSystem fs(f.dir.path);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    // A part looked for in the error text; "" is found in any text, so those cases leave it
    // unchecked.
    const char* err;
  };
  // If the two tables were equal, the --retention case could not tell a schedule at 0.8 from one
  // at 0.9.
  ASSERT_NE(ProgressTable(f.Rows(0.8)), ProgressTable(f.Rows()));
  // The table ends naming the parameters in use: none recorded, the defaults.
  const std::string defaults = "Parameters: the defaults; retention 0.90.\n";
  // Code 1 is for a PAK that is not there and 2 for refused arguments; both leave the standard
  // output empty.
  for (const auto& c : std::vector<Case>{
           {{}, 0, ProgressTable(f.Rows()) + defaults, "skipped 1 damaged line"},
           {{"ps.pak"}, 0, ProgressTable(f.Rows()) + defaults, "skipped 1 damaged line"},
           {{"--csv", "PS.PAK"}, 0, ProgressCsv(f.Rows()), "skipped 1 damaged line"},
           {{"--chart"}, 0, ProgressChart(ReadHistory(f.dir.Path("REVIEW.DAT"), {"PS.PAK"})), ""},
           // Scheduled for the retention study was given.
           {{"--retention", "0.8"},
            0,
            ProgressTable(f.Rows(0.8)) + "Parameters: the defaults; retention 0.80.\n",
            "skipped 1 damaged line"},
           // The curve of this PAK's grades (the other PAK's line left out).
           {{"--retention-curve", "--csv"},
            0,
            RetentionCurveCsv(RetentionCurve(
                study::optimize::CardsOfLog(f.dir.Path("REVIEW.DAT"), {"PS.PAK"}).cards,
                study::fsrs::DefaultWeights)),
            ""},
           {{"--retention-curve", "--chart"}, 2, "", "together"},
           {{"NONE.PAK"}, 1, "", "NONE.PAK"},
           {{"--cram"}, 2, "", "for study"},
           {{"--csv", "--chart"}, 2, "", "together"},
           {{"--weekly"}, 2, "", "unknown option"},
       }) {
    std::ostringstream out, err;
    EXPECT_EQ(ProgressCommand(c.args, out, err, fs), c.code) << err.str();
    EXPECT_EQ(out.str(), c.out);
    EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace kestrane::cli
