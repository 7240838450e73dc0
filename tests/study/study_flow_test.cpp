// Whole study sessions on the headless console, day after day, over the
// REVIEW.DAT they leave behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <map>
#include <random>
#include <set>

#include "study_fixture.hpp"

namespace kestrane::study::testing {
namespace {

using testkit::Card;
using testkit::NumberedCards;
using testkit::PakOf;
using testkit::TextOf;

std::vector<std::string> Cards(std::initializer_list<int> refs, const char* way = " R--V") {
  std::vector<std::string> out;
  for (int r : refs) out.push_back("REF " + std::to_string(r) + way);
  return out;
}

// A new PAK's first day: ten new cards, a missed one back three cards later,
// the last grade undone (REVIEW.DAT as it was, byte for byte) and given again.
TEST(StudyFlow, FirstSessionOfANewPak) {
  StudyBench b;
  b.dir.Write("WORD.PAK", PakOf(NumberedCards(14)));
  std::string logAtLastAnswer, logAfterUndo;
  bool missed = false, undone = false, checkNext = false;
  b.respond = [&](Wait w, const console::Screen&) -> std::string {
    if (checkNext) logAfterUndo = b.Log(), checkNext = false;
    if (w == Wait::Answer) {
      logAtLastAnswer = b.Log();
      if (b.card() == "REF 2 R--V" && !missed) return missed = true, "2";
      return "1";
    }
    if (w == Wait::LastCard && !undone) return undone = checkNext = true, "u";
    return "x";
  };
  SessionSummary sum = b.Study();

  EXPECT_EQ(b.answered, Cards({1, 2, 3, 4, 5, 2, 6, 7, 8, 9, 10, 10}));
  EXPECT_EQ(logAfterUndo, logAtLastAnswer);
  auto lines = b.LogLines();
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[1].reference, "REF 2");
  EXPECT_EQ(lines[1].grade, fsrs::Grade::Again);
  EXPECT_EQ(lines[5].reference, "REF 2");
  EXPECT_EQ(lines[5].grade, fsrs::Grade::Good);
  EXPECT_EQ(lines[10].reference, "REF 10");
  EXPECT_EQ(lines[0].pak, "WORD.PAK");
  EXPECT_EQ(lines[0].seconds, 10);  // question to grade: two key waits of 5 s
  EXPECT_EQ(sum.reviewed, 11);
  EXPECT_EQ(sum.fresh, 10);
  EXPECT_EQ(sum.missed, 1);
  ASSERT_EQ(b.summaries.size(), 1u);
  const auto& box = b.summaries[0];
  EXPECT_EQ(TextOf(box, 10, 18, 21), "Reviewed ......... 11");
  EXPECT_EQ(TextOf(box, 11, 18, 21), "New .............. 10");
  EXPECT_EQ(TextOf(box, 12, 18, 20), "Missed ........... 1");
  // The missed card, known again the same day, is due with the rest.
  EXPECT_EQ(TextOf(box, 13, 18, 30), "Next due ......... 2026-12-27 ");

  // Later the same day: the ten new cards of the day are used up; two more
  // with --new 12.
  b.answered.clear();
  b.respond = nullptr;
  EXPECT_EQ(b.Study().reviewed, 0);
  EXPECT_TRUE(b.answered.empty());
  StudyArgs twelve;
  twelve.newLimit = 12;
  b.Study(twelve);
  EXPECT_EQ(b.answered, Cards({11, 12}));
}

// The answer screen: the card, the four grades with their intervals.
TEST(StudyFlow, AnswerScreenShowsEachGradesInterval) {
  StudyBench b;
  b.dir.Write("WORD.PAK", PakOf({Card("JOHN 3:16", {"For God so loved the world,"})}));
  std::vector<console::Screen> shots;
  std::vector<Wait> waits;
  b.respond = [&](Wait w, const console::Screen& s) -> std::string {
    shots.push_back(s);
    waits.push_back(w);
    return w == Wait::Answer ? "1" : (w == Wait::Question ? "x" : "\x1b");
  };
  b.Study();
  ASSERT_GE(shots.size(), 2u);
  const auto& q = shots[0];
  EXPECT_EQ(waits[0], Wait::Question);
  EXPECT_EQ(waits[1], Wait::Answer);
  EXPECT_EQ(TextOf(q, 7, 36, 15), "JOHN 3:16      ");
  EXPECT_EQ(TextOf(q, 8, 6, 70), std::string(70, ' '));
  EXPECT_EQ(TextOf(q, 4, 70, 8), "NEW CARD");
  EXPECT_EQ(q.At(6, 4).attr, testkit::Colors(0, 7));
  EXPECT_EQ(q.At(19, 15).attr, testkit::Colors(0, 3));
  const auto& a = shots[1];
  EXPECT_EQ(TextOf(a, 8, 6, 27), "For God so loved the world,");
  EXPECT_EQ(TextOf(a, 19, 15, 53), " 1 - KNEW IT ......(good)...... NEXT IN 3 DAYS       ");
  EXPECT_EQ(TextOf(a, 20, 15, 53), " 2 - MISSED IT ....(again)..... NEXT IN 1 DAY        ");
  EXPECT_EQ(TextOf(a, 21, 15, 53), " 3 - HARD 2 DAYS   4 - EASY 8 DAYS                   ");
}

// Day by day: only the cards due, most overdue first, and `due` agreeing.
TEST(StudyFlow, LaterDaysAskExactlyTheDueCards) {
  StudyBench b;
  b.dir.Write("WORD.PAK", PakOf(NumberedCards(6)));
  // Good is due in 3 days, Hard in 2, Easy in 8.
  const std::map<std::string, std::string> keys = {{"REF 1 R--V", "1"}, {"REF 2 R--V", "1"},
                                                   {"REF 3 R--V", "3"}, {"REF 4 R--V", "3"},
                                                   {"REF 5 R--V", "4"}, {"REF 6 R--V", "4"}};
  b.respond = [&](Wait w, const console::Screen&) -> std::string {
    return w == Wait::Answer ? keys.at(b.card()) : "x";
  };
  b.Study();
  ASSERT_EQ(b.answered.size(), 6u);

  StudyArgs noNew;
  noNew.newLimit = 0;
  auto due = [&](std::string& text) {
    std::ostringstream out, err;
    int rc = DueCommand({"--new", "0"}, out, err, b.hp.files, b.hp.now);
    text = out.str();
    return rc;
  };
  std::string report;
  b.NextDay();  // 12-25: nothing
  b.answered.clear();
  b.Study(noNew);
  EXPECT_TRUE(b.answered.empty());
  EXPECT_EQ(due(report), 1) << report;
  EXPECT_NE(report.find("Nothing to study today; next due 2026-12-26"), std::string::npos)
      << report;

  b.NextDay(2);  // 12-27: the Hard ones a day late first, then the Good ones
  EXPECT_EQ(due(report), 0);
  EXPECT_NE(report.find("WORD.PAK        4  6 (0)        2027-01-01"), std::string::npos) << report;
  b.Study(noNew);
  EXPECT_EQ(b.answered, Cards({3, 4, 1, 2}));
  EXPECT_EQ(due(report), 1) << report;
}

// A year of daily study of 120 verses, graded at random through the screens:
// no day ever asks both ways of a verse, the two ways are never due on the
// same day, and replaying the log gives what the sessions scheduled.
TEST(StudyFlow, SiblingsNeverOnTheSameDayOverAYear) {
  StudyBench b;
  b.dir.Write("YEAR.PAK", PakOf(NumberedCards(120)));
  std::mt19937 rng(7);
  b.respond = [&](Wait w, const console::Screen&) -> std::string {
    if (w != Wait::Answer) return "x";
    int r = static_cast<int>(rng() % 20);
    return r < 2 ? "2" : r < 3 ? "3" : r < 4 ? "4" : "1";
  };
  std::size_t graded = 0;
  for (int day = 0; day < 365; ++day) {
    b.answered.clear();
    b.Study();
    graded += b.answered.size();
    std::map<std::string, std::set<std::string>> ways;  // verse -> ways asked today
    for (const auto& c : b.answered) ways[c.substr(0, c.size() - 5)].insert(c.substr(c.size() - 4));
    for (const auto& [verse, w] : ways) ASSERT_EQ(w.size(), 1u) << verse << " on day " << day;
    b.NextDay();
  }
  Schedule s = ReplayLog(b.dir.Path(ReviewLogName));
  int both = 0;
  for (int v = 1; v <= 120; ++v) {
    std::string ref = "REF " + std::to_string(v);
    auto* rv = s.Find("YEAR.PAK", ref, Way::ReferenceToVerse);
    auto* vr = s.Find("YEAR.PAK", ref, Way::VerseToReference);
    ASSERT_TRUE(rv && vr) << ref;  // every card was introduced within the year
    EXPECT_NE(rv->dueDay, vr->dueDay) << ref;
    ++both;
  }
  EXPECT_EQ(both, 120);
  EXPECT_EQ(graded, b.LogLines().size());
  EXPECT_GT(graded, 2000u);
}

// Between sessions a verse's text is corrected (its progress stays), one
// card is deleted (never asked again) and one reference is changed (a new card).
TEST(StudyFlow, PakEditedBetweenSessions) {
  StudyBench b;
  b.dir.Write("WORD.PAK", PakOf({Card("A 1:1", {"Teh first"}), Card("B 1:1", {"second"}),
                                 Card("C 1:1", {"third"})}));
  b.Study();
  ASSERT_EQ(b.answered.size(), 3u);
  const std::string log = b.Log();
  b.dir.Write("WORD.PAK", PakOf({Card("A 1:1", {"The first"}), Card("C 1:2", {"third"}),
                                 Card("D 1:1", {"fourth"})}));
  b.NextDay(3);
  b.answered.clear();
  std::vector<std::string> labels, lines;
  b.respond = [&](Wait w, const console::Screen& s) -> std::string {
    if (w == Wait::Question) labels.push_back(TextOf(s, 4, 60, 18));
    if (w == Wait::Answer) lines.push_back(TextOf(s, 8, 6, 9));
    return w == Wait::Answer ? "1" : "x";
  };
  b.Study();
  EXPECT_EQ(b.answered, (std::vector<std::string>{"A 1:1 R--V", "C 1:2 R--V", "D 1:1 R--V"}));
  EXPECT_EQ(labels, (std::vector<std::string>{"         DUE TODAY", "          NEW CARD",
                                              "          NEW CARD"}));
  EXPECT_EQ(lines[0], "The first");
  EXPECT_EQ(b.Log().substr(0, log.size()), log);  // the old lines, B's too, stay
}

// The disk refuses a grade: the session stops there and says so, the log
// holds every grade before it and nothing of that one.
TEST(StudyFlow, AGradeTheDiskRefusesEndsTheSession) {
  StudyBench b;
  b.dir.Write("WORD.PAK", PakOf(NumberedCards(5)));
  std::string before;
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  int answers = 0;
  b.respond = [&](Wait w, const console::Screen&) -> std::string {
    if (w == Wait::Answer && ++answers == 3) {
      // No more room in the file from here on.
      before = b.Log();
      rlimit limit = old;
      limit.rlim_cur = before.size();
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    return w == Wait::Answer ? "1" : "x";
  };
  SessionSummary sum = b.Study();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(sum.writeFailed);
  EXPECT_EQ(sum.reviewed, 2);
  EXPECT_EQ(b.Log(), before);
  EXPECT_EQ(b.LogLines().size(), 2u);
  ASSERT_EQ(b.summaries.size(), 1u);
  EXPECT_EQ(TextOf(b.summaries[0], 8, 18, 30), "     S T U D Y   S T O P P E D");
  EXPECT_EQ(TextOf(b.summaries[0], 15, 18, 21), "REVIEW.DAT: Disk full");
}

TEST(StudyFlow, CramRecordsNothing) {
  StudyBench b;
  b.dir.Write("WORD.PAK", PakOf(NumberedCards(2)));
  StudyArgs cram;
  cram.cram = true;
  SessionSummary sum = b.Study(cram);
  EXPECT_EQ(b.answered.size(), 4u);  // every card, both ways
  EXPECT_EQ(sum.reviewed, 4);
  EXPECT_FALSE(b.dir.Exists(ReviewLogName));
}

// Study takes every record, not only the drill's first 120; blank records
// are no cards.
TEST(StudyFlow, EveryRecordOfALargePak) {
  auto cards = NumberedCards(130);
  cards.insert(cards.begin() + 5, pak::ScriptureCard{});
  auto study = CardsOfPak("big.pak", PakOf(cards));
  ASSERT_EQ(study.size(), 260u);
  EXPECT_EQ(study[0].pak, "BIG.PAK");
  EXPECT_EQ(study[129].reference, "REF 130");
  EXPECT_EQ(study[130].way, Way::VerseToReference);
}

// The keys due and progress count by are the very cards study asks, in the
// same order, over PAKs with the records that are no card or not a new one.
TEST(StudyFlow, CardKeysAreTheStudyCards) {
  const std::string twice = PakOf({Card("REF 1", {"A"}), Card("REF 2"), Card("REF 1", {"B"})});
  const std::string gap = PakOf({Card("REF 1"), pak::ScriptureCard{}, Card("REF 3")});
  const std::string noReference = PakOf({Card("", {"TEXT BUT NO REFERENCE"}), Card("REF 2")});
  const std::string cp437 = PakOf({Card("\x81"
                                        "BER 1:1"),
                                   Card("REF 2   ")});
  const std::string cut = PakOf(NumberedCards(3)).substr(0, 2 * pak::RecordLength + 300);
  const std::string blankTail = PakOf(NumberedCards(2)) + std::string(300, ' ');
  const struct {
    const char* what;
    std::string bytes;
    std::size_t cards;
  } cases[] = {
      {"a reference repeated", twice, 4},
      {"a blank record", gap, 4},
      {"a blank reference", noReference, 4},
      {"a CP437 reference", cp437, 4},
      {"a record cut short", cut, 6},
      {"a blank short record", blankTail, 4},
      {"no records", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<StudyCard> full;
    AppendCardsOfPak("x.pak", c.bytes, true, full);
    std::vector<pak::CardKey> keys = {{"OTHER.PAK", "REF 9", Way::VerseToReference}};
    pak::AppendCardKeysOfPak("x.pak", c.bytes, keys);
    ASSERT_EQ(full.size(), c.cards);
    ASSERT_EQ(keys.size(), c.cards + 1);  // appended after what was there
    EXPECT_EQ(keys[0].pak, "OTHER.PAK");
    for (std::size_t i = 0; i < full.size(); ++i) {
      EXPECT_EQ(keys[i + 1].pak, full[i].pak) << i;
      EXPECT_EQ(keys[i + 1].reference, full[i].reference) << i;
      EXPECT_EQ(keys[i + 1].way, full[i].way) << i;
    }
  }
}

}  // namespace
}  // namespace kestrane::study::testing
