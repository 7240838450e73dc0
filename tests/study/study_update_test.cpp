// The study screens' update as a pure function: a model, a key and the time
// in; the model and what to append or take back out. No console, no file.
#include <gtest/gtest.h>

#include "study/session.hpp"
#include "study_fixture.hpp"

namespace kestrane::study::testing {
namespace {

std::vector<StudyCard> ThreeCards() {
  std::vector<StudyCard> cards;
  for (int i = 1; i <= 3; ++i) {
    StudyCard c;
    c.pak = "WORD.PAK";
    c.reference = "REF " + std::to_string(i);
    cards.push_back(c);
  }
  return cards;
}

// A new session of three new cards at 09:00, each key ten seconds after the
// one before.
struct Keyed {
  std::tm now = Day(2026, 12, 24);
  Model m;
  Effects last;
  explicit Keyed(bool cram = false) {
    SessionOptions o;
    o.cram = cram;
    m = StartModel(ThreeCards(), Schedule{}, o, now);
  }
  Effects Key(const std::string& k) {
    AddSeconds(now, 10);
    last = Update(m, k, now);
    // The driver's reports: every append kept, every take-back done.
    if (last.append) Recorded(m, std::nullopt);
    if (last.takeBack) last = TookBack(m, true, now);
    return last;
  }
  std::string Front() const { return m.queue.empty() ? "" : m.queue.front().card.reference; }
};

TEST(StudyUpdate, KeysMoveTheSessionOn) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // from the first question
    Phase phase;
    std::string front;  // the card asked next
    int reviewed;
    std::optional<fsrs::Grade> appended;  // by the last key
    long seconds;                         // of the appended grade
  };
  using G = fsrs::Grade;
  const std::string esc = console::key::Esc;
  for (const Case& c : std::vector<Case>{
           {"any key shows the answer", {"x"}, Phase::Answer, "REF 1", 0, {}, 0},
           {"U with nothing to undo is any key", {"u"}, Phase::Answer, "REF 1", 0, {}, 0},
           {"Esc on the question ends", {esc}, Phase::Summary, "REF 1", 0, {}, 0},
           {"1 is Good, the next card", {"x", "1"}, Phase::Question, "REF 2", 1, G::Good, 20},
           {"3 is Hard", {"x", "3"}, Phase::Question, "REF 2", 1, G::Hard, 20},
           {"4 is Easy", {"x", "4"}, Phase::Question, "REF 2", 1, G::Easy, 20},
           {"2 is Again", {"x", "2"}, Phase::Question, "REF 2", 1, G::Again, 20},
           {"another key on the answer waits", {"x", "9"}, Phase::Answer, "REF 1", 0, {}, 0},
           {"U takes the grade back", {"x", "1", "u"}, Phase::Question, "REF 1", 0, {}, 0},
           {"U on the answer takes it back",
            {"x", "1", "x", "u"},
            Phase::Question,
            "REF 1",
            0,
            {},
            0},
           {"the last card graded",
            {"x", "1", "x", "1", "x", "1"},
            Phase::LastCard,
            "",
            3,
            G::Good,
            20},
           {"then any key ends", {"x", "1", "x", "1", "x", "1", "x"}, Phase::Summary, "", 3, {}, 0},
           {"or U takes it back",
            {"x", "1", "x", "1", "x", "1", "u"},
            Phase::Question,
            "REF 3",
            2,
            {},
            0},
           {"a key on the summary ends all", {esc, "x"}, Phase::Over, "REF 1", 0, {}, 0},
       }) {
    SCOPED_TRACE(c.name);
    Keyed r;
    for (const auto& k : c.keys) r.Key(k);
    EXPECT_EQ(r.m.phase, c.phase);
    EXPECT_EQ(r.Front(), c.front);
    EXPECT_EQ(r.m.summary.reviewed, c.reviewed);
    ASSERT_EQ(r.last.append.has_value(), c.appended.has_value());
    if (c.appended) {
      EXPECT_EQ(r.last.append->grade, *c.appended);
      EXPECT_EQ(r.last.append->seconds, c.seconds);  // question to grade
      EXPECT_EQ(DayNumber(r.last.append->when), DayNumber(r.now));
    }
  }
}

// A missed card comes back three cards later, marked as asked again; the
// new cards count once.
TEST(StudyUpdate, AMissedCardComesBackThreeLater) {
  Keyed r;
  r.Key("x");
  r.Key("2");
  std::vector<std::string> queue;
  for (const auto& q : r.m.queue) queue.push_back(q.card.reference + (q.again ? "*" : ""));
  EXPECT_EQ(queue, (std::vector<std::string>{"REF 2", "REF 3", "REF 1*"}));
  EXPECT_EQ(r.m.summary.missed, 1);
  EXPECT_EQ(r.m.summary.fresh, 1);
  r.Key("x"), r.Key("1"), r.Key("x"), r.Key("1");
  EXPECT_EQ(r.m.shown.when, "MISSED: ASKED AGAIN");
  r.Key("x"), r.Key("1");
  EXPECT_EQ(r.m.summary.reviewed, 4);
  EXPECT_EQ(r.m.summary.fresh, 3);
}

// What comes back from the driver: a take-back the log refused keeps the
// grade and says so; a grade the disk refused never happened.
TEST(StudyUpdate, ReportsOfTheEffects) {
  Keyed r;
  r.Key("x");
  r.Key("1");
  EXPECT_TRUE(r.m.CanUndo());
  Effects fx = Update(r.m, "u", r.now);
  EXPECT_TRUE(fx.takeBack);
  TookBack(r.m, false, r.now);
  EXPECT_EQ(r.Front(), "REF 2");
  EXPECT_FALSE(r.m.CanUndo());
  EXPECT_EQ(r.m.shown.notice, "THE LOG HAS CHANGED SINCE: THAT GRADE STAYS");

  Keyed t;
  t.Key("x");
  t.Key("1");
  t.Key("u");
  EXPECT_EQ(t.m.shown.notice, "THE LAST GRADE WAS TAKEN BACK");
  EXPECT_EQ(t.m.summary.reviewed, 0);
  EXPECT_EQ(t.m.queue.size(), 3u);

  Keyed d;
  d.Key("x");
  AddSeconds(d.now, 10);
  Effects grade = Update(d.m, "1", d.now);
  ASSERT_TRUE(grade.append);
  Refused(d.m, "Disk full", d.now);
  EXPECT_EQ(d.m.phase, Phase::Summary);
  EXPECT_EQ(d.m.beneath, Phase::Answer);
  EXPECT_TRUE(d.m.summary.writeFailed);
  EXPECT_EQ(d.m.summary.failure, "Disk full");
  EXPECT_EQ(d.m.summary.reviewed, 0);
  EXPECT_EQ(d.m.queue.size(), 3u);
  EXPECT_EQ(d.m.summary.seconds, 20);
}

TEST(StudyUpdate, CramAppendsNothingAndNothingToAskIsTheSummary) {
  Keyed cram(true);
  cram.Key("x");
  EXPECT_FALSE(cram.Key("1").append);
  EXPECT_EQ(cram.m.summary.reviewed, 1);

  SessionOptions o;
  Model empty = StartModel({}, Schedule{}, o, Day(2026, 12, 24));
  EXPECT_EQ(empty.phase, Phase::Summary);
  EXPECT_EQ(empty.beneath, Phase::Over);  // the box on a blank screen
}

}  // namespace
}  // namespace kestrane::study::testing
