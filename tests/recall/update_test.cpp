// Recall's update as a pure function: the typed, hinted and said ways of
// answering, key by key, with the time in and the grade out.
#include <gtest/gtest.h>

#include "console/keys.hpp"
#include "recall/recall_fixture.hpp"
#include "recall/session.hpp"
#include "study/study_fixture.hpp"

namespace kestrane::recall {
namespace {

namespace key = console::key;
using study::Phase;
using study::testing::Day;

// Psalm 23:1 as a new card, asked the way given.
struct Keyed {
  // The test's own clock: the model starts at this time and Keys moves it on, so no result depends
  // on the real time.
  std::tm now = Day(2026, 12, 24);
  Model m;
  // Holds the effects of the latest key only. A grade appended by an earlier key is overwritten by
  // the next one, so the tests look at what the final key did.
  study::Effects last;
  explicit Keyed(AnswerWay way) {
    study::StudyCard c;
    c.pak = "PSALM.PAK";
    c.reference = "Psalm 23:1";
    c.card = testkit::Verse("Psalm 23:1", testkit::Psalm23_1);
    // The empty schedule is what makes the card new. The way and the order are set after this and
    // before BeginAsking, which sets up the asking from the model.
    m.study = study::StartModel({c}, study::Schedule{}, study::SessionOptions{}, now);
    m.options.way = way;
    m.order = {c};
    study::Effects opening;
    // Asks for the question to be said, as at a session's start; the effects BeginAsking returns
    // are the ones kept.
    opening.sayQuestion = true;
    last = BeginAsking(m, opening);
  }
  void Keys(const std::vector<std::string>& keys) {
    for (const auto& k : keys) {
      // The key is stamped with the time before the clock moves on, so the first key comes at the
      // start time and each later one 5 seconds after the one before.
      std::tm at = now;
      study::testing::AddSeconds(now, 5);
      last = Update(m, k, at);
      // Update writes nothing itself and only asks for the append in its effects, so the loop has
      // to report the grade as recorded before the next key.
      if (last.append) study::Recorded(m.study, std::nullopt);
      // An undo is also carried out here: the study model takes the grade back, then the card is
      // asked anew, and the effects of that new asking replace the undo's.
      if (last.takeBack) last = BeginAsking(m, study::TookBack(m.study, true, now));
    }
  }
};

// Update takes a key as a string, since named keys such as Enter go the same way. This splits by
// byte, so it suits plain ASCII text only.
std::vector<std::string> Letters(const std::string& s) {
  std::vector<std::string> out;
  for (char c : s) out.emplace_back(1, c);
  return out;
}

TEST(RecallUpdate, KeysOfEachWayOfAnswering) {
  struct Case {
    const char* name;
    AnswerWay way;
    std::vector<std::string> keys;
    Phase phase;
    std::optional<Grade> suggested;  // on the answer
    // The grade asked for by the row's last key, or empty when that key must append nothing.
    std::optional<study::fsrs::Grade> appended;
    bool wordsLine;  // the missed words appended with the grade
  };
  using G = study::fsrs::Grade;
  // Takes the first list by value, so it can be extended and returned without touching the
  // caller's.
  auto keys = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Psalm 23:1 has nine words. In the "?" row the hint uses up "The" and the eight letters after
  // it answer the rest, which reaches the answer with one miss and so Hard. In the whole-word row
  // the closing blank matters: it ends "want." and with it the card.
  for (const Case& c : std::vector<Case>{
           {"letters, all right",
            AnswerWay::FirstLetters,
            Letters("tlimsisnw"),
            Phase::Answer,
            Grade::Good,
            {},
            false},
           {"letters, one miss",
            AnswerWay::FirstLetters,
            Letters("tlimxisnw"),
            Phase::Answer,
            Grade::Hard,
            {},
            false},
           {"Enter takes the suggestion",
            AnswerWay::FirstLetters,
            keys(Letters("tlimxisnw"), {key::Enter}),
            Phase::LastCard,
            {},
            G::Hard,
            true},
           {"the person's own grade",
            AnswerWay::FirstLetters,
            keys(Letters("tlimxisnw"), {"4"}),
            Phase::LastCard,
            {},
            G::Easy,
            true},
           {"letters, halfway",
            AnswerWay::FirstLetters,
            Letters("tlim"),
            Phase::Question,
            {},
            {},
            false},
           {"? shows the next word, a miss",
            AnswerWay::FirstLetters,
            keys({"?"}, Letters("limsisnw")),
            Phase::Answer,
            Grade::Hard,
            {},
            false},
           {"whole words",
            AnswerWay::WholeWords,
            Letters("The LORD is my shepherd; I shall not want. "),
            Phase::Answer,
            Grade::Good,
            {},
            false},
           {"Esc while typing ends",
            AnswerWay::FirstLetters,
            {"t", key::Esc},
            Phase::Summary,
            {},
            {},
            false},
           {"said: any key shows the answer", AnswerWay::Said, {"x"}, Phase::Answer, {}, {}, false},
           {"said: ? stays on the question",
            AnswerWay::Said,
            {"?", "?"},
            Phase::Question,
            {},
            {},
            false},
           {"said: 2 is Again, asked again",
            AnswerWay::Said,
            {"x", "2"},
            Phase::Question,
            {},
            G::Again,
            false},
       }) {
    SCOPED_TRACE(c.name);
    Keyed r(c.way);
    r.Keys(c.keys);
    EXPECT_EQ(r.m.study.phase, c.phase);
    // The suggestion is compared on the answer alone; the empty value in rows that end in another
    // phase is not checked.
    if (c.phase == Phase::Answer) {
      EXPECT_EQ(r.m.asking.suggested, c.suggested);
    }
    // Must stop the row on a mismatch, because the grade is dereferenced below.
    ASSERT_EQ(r.last.append.has_value(), c.appended.has_value());
    if (c.appended) {
      EXPECT_EQ(r.last.append->grade, *c.appended);
      EXPECT_EQ(!r.last.appendAlso.empty(), c.wordsLine) << r.last.appendAlso;
    }
  }
}

// F2 goes round the ways, each begun anew on the same card; the said way's
// question is said again.
TEST(RecallUpdate, F2SwitchesTheWayOfAnswering) {
  Keyed r(AnswerWay::FirstLetters);
  // Two letters are typed first, so that the switch has some progress to drop.
  r.Keys({"t", "l", key::F(2)});
  EXPECT_EQ(r.m.options.way, AnswerWay::WholeWords);
  ASSERT_TRUE(r.m.asking.typed);
  // Back at word 0: the "t" and "l" do not carry over into the new way.
  EXPECT_EQ(r.m.asking.typed->next(), 0u);
  EXPECT_FALSE(r.last.sayQuestion);
  r.Keys({key::F(2)});
  EXPECT_EQ(r.m.options.way, AnswerWay::Said);
  // The said way keeps no typed recall, so code reading it must test for it first.
  EXPECT_FALSE(r.m.asking.typed);
  EXPECT_TRUE(r.last.sayQuestion);
  EXPECT_EQ(r.m.study.phase, Phase::Question);
}

// Backspace takes the last grade back only while nothing of the card is
// typed; F3 at any time.
TEST(RecallUpdate, UndoWhileTyping) {
  Keyed r(AnswerWay::FirstLetters);
  // Nine right letters finish the card and bring up the answer, where the next key is a grade
  // rather than a letter.
  r.Keys(Letters("tlimsisnw"));
  r.Keys({"1"});
  ASSERT_EQ(r.m.study.phase, Phase::LastCard);
  // Update answers "u" with a request to take the grade back, which Keys carries out before
  // returning.
  r.Keys({"u"});
  ASSERT_EQ(r.m.study.phase, Phase::Question);  // the card again, typing anew
  ASSERT_TRUE(r.m.asking.typed);
  // The count of reviews goes back with the grade, and no earlier grade is left to undo.
  EXPECT_EQ(r.m.study.summary.reviewed, 0);
  EXPECT_FALSE(r.m.study.CanUndo());
  r.Keys({key::Backspace});
  EXPECT_EQ(r.m.study.phase, Phase::Question);  // nothing to take back
}

}  // namespace
}  // namespace kestrane::recall
