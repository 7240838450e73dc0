// Whole study sessions with typed recall, hints and passages on the
// headless console, and the grades they leave in REVIEW.DAT.
#include "recall/session.hpp"

#include <gtest/gtest.h>

#include <map>

#include "pak/record.hpp"
#include "recall/recall_fixture.hpp"
#include "study/study_fixture.hpp"

namespace kestrane::recall {
namespace {

using study::testing::StudyBench;
using study::testing::Wait;
using testkit::TextOf;

const char* const Psalm23_2 =
    "He maketh me to lie down in green pastures: he leadeth me beside the still waters.";
const char* const Psalm23_3 =
    "He restoreth my soul: he leadeth me in the paths of righteousness for his name's sake.";

void WritePsalm(StudyBench& b) {
  std::string pak;
  for (auto [ref, verse] :
       std::vector<std::pair<const char*, const char*>>{{"Psalm 23:1", testkit::Psalm23_1},
                                                        {"Psalm 23:2", Psalm23_2},
                                                        {"Psalm 23:3", Psalm23_3}})
    pak += pak::EncodeRecord(testkit::Verse(ref, verse));
  b.dir.Write("PSALM23.PAK", pak);
}

enum class Screen {
  TypeLetters,
  TypeWords,
  TypeReference,
  Grade,
  SaidQuestion,
  SaidAnswer,
  Summary,
  Other
};

// The session running, and the screen its model waits on.
const Model* running = nullptr;

Screen ScreenOf() {
  const Model& m = *running;
  switch (m.study.phase) {
    case study::Phase::Question:
      if (!m.asking.typed) return Screen::SaidQuestion;
      if (m.asking.typed->phase() == TypedRecall::Phase::Reference) return Screen::TypeReference;
      return m.asking.typed->mode() == TypingMode::FirstLetters ? Screen::TypeLetters
                                                                : Screen::TypeWords;
    case study::Phase::Answer:
      return m.asking.suggested ? Screen::Grade : Screen::SaidAnswer;
    case study::Phase::Summary:
      return Screen::Summary;
    default:
      return Screen::Other;
  }
}

std::string Trim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The card on screen: "Psalm 23:1 R--V" (the reference field while it is
// being typed shows what was typed, so the way is enough there).
std::string CardOn(const console::Screen& s) {
  bool rv = TextOf(s, 4, 4, 18) == "REFERENCE to VERSE";
  return Trim(TextOf(s, 7, 36, 15)) + (rv ? " R--V" : " V--R");
}

study::SessionSummary RunRecall(StudyBench& b, RecallOptions r, study::StudyArgs a = {}) {
  auto cards = study::LoadStudyCards(b.hp.files, a.paks, "study");
  if (!cards) ADD_FAILURE() << cards.error().what;
  r.wanted = true;
  RecallSession s(b.con, cards ? cards->cards : std::vector<study::StudyCard>{},
                  study::OptionsFor(b.hp.files, a), r);
  running = &s.Recall();
  try {
    return testkit::RunOn(b, s);
  } catch (const console::ScriptEnded&) {
    ADD_FAILURE() << "the session waited with no key to give it\n" << b.con.Dump();
    return {};
  }
}

// First letters typed for each card with the person's own grade keys: one
// miss suggests Hard and Enter takes it; no miss suggests Good; three
// misses suggest Again and the person gives Hard instead. F2 switches to
// whole words in the middle of the session.
TEST(RecallFlow, ATypedSessionEndToEnd) {
  StudyBench b;
  WritePsalm(b);
  std::map<std::string, std::string> keys = {
      {"Psalm 23:1 R--V", "tlimxisnw\r"},  // one miss: Enter takes Hard
      // F2, then whole words, two of them wrong: Enter takes Hard.
      {"Psalm 23:2 R--V",
       "\x01He maketh me to lie down in green pastors: he leadeth me beside "
       "the still water \r"},
      // F2 twice (whole words, said, first letters again), three misses: Again
      // suggested, 3 gives Hard.
      {"Psalm 23:3 R--V", "\x01\x01xxxshlmitporfhns3"},
  };
  std::map<std::string, std::size_t> at;
  std::vector<std::string> graded;
  std::map<std::string, std::string> gradeRows;
  std::string card;
  b.respond = [&](Wait, const console::Screen& s) -> std::string {
    Screen what = ScreenOf();
    if (what == Screen::Summary || what == Screen::Other) return "x";
    if (what == Screen::TypeLetters || what == Screen::TypeWords) card = CardOn(s);
    if (what == Screen::Grade && (graded.empty() || graded.back() != card)) {
      graded.push_back(card);
      gradeRows[card] = TextOf(s, 19, 15, 53);
    }
    std::string& plan = keys[card];
    std::size_t& i = at[card];
    if (i >= plan.size()) return "\x1b";
    char c = plan[i++];
    return c == '\x01' ? console::key::F(2) : std::string(1, c);
  };
  study::SessionSummary sum = RunRecall(b, {true, AnswerWay::FirstLetters, false});

  EXPECT_EQ(graded,
            (std::vector<std::string>{"Psalm 23:1 R--V", "Psalm 23:2 R--V", "Psalm 23:3 R--V"}));
  EXPECT_EQ(Trim(gradeRows["Psalm 23:1 R--V"]), " MISSED 1:  ENTER - HARD, NEXT IN 2 DAYS");
  EXPECT_EQ(Trim(gradeRows["Psalm 23:2 R--V"]).substr(0, 24), " MISSED 2:  ENTER - HARD");
  EXPECT_EQ(Trim(gradeRows["Psalm 23:3 R--V"]).substr(0, 25), " MISSED 3:  ENTER - AGAIN");
  auto lines = b.LogLines();
  ASSERT_EQ(lines.size(), 3u) << b.Log();
  EXPECT_EQ(lines[0].reference, "Psalm 23:1");
  EXPECT_EQ(lines[0].grade, study::fsrs::Grade::Hard);
  EXPECT_EQ(lines[1].reference, "Psalm 23:2");
  EXPECT_EQ(lines[1].grade, study::fsrs::Grade::Hard);
  EXPECT_EQ(lines[2].reference, "Psalm 23:3");
  EXPECT_EQ(lines[2].grade, study::fsrs::Grade::Hard);
  EXPECT_EQ(lines[0].pak, "PSALM23.PAK");
  EXPECT_EQ(sum.reviewed, 3);
  EXPECT_EQ(sum.missed, 0);
}

// The missed word stands in white on red where it is on the card, the
// right ones as the card shows them, the word asked next picked out.
TEST(RecallFlow, AMissedWordIsMarkedOnTheCard) {
  StudyBench b;
  WritePsalm(b);
  std::string typed = "tlimx", seen;
  std::size_t i = 0;
  std::vector<console::Screen> shots;
  b.respond = [&](Wait, const console::Screen& s) -> std::string {
    shots.push_back(s);
    return i < typed.size() ? std::string(1, typed[i++]) : "\x1b";
  };
  RunRecall(b, {true, AnswerWay::FirstLetters, false}, {{"PSALM23.PAK"}});
  ASSERT_GE(shots.size(), 6u);
  const console::Screen& s = shots[5];  // after the five keys
  EXPECT_EQ(TextOf(s, 8, 6, 42), "The LORD is my shepherd; I shall not want.");
  auto attr = [&](int col) { return s.At(8, col).attr; };
  EXPECT_EQ(attr(6 + 15), testkit::Colors(15, 4)) << "shepherd, missed";
  EXPECT_EQ(attr(6 + 4), testkit::Colors(0, 7)) << "LORD, right";
  EXPECT_EQ(attr(6 + 25), testkit::Colors(14, 1)) << "I, asked next";
  EXPECT_EQ(TextOf(s, 20, 15, 14), "  MISSED = 1  ");
}

// Verse to reference: the verse is shown and the reference typed in a
// short form.
TEST(RecallFlow, TheReferenceIsTypedInShortForm) {
  StudyBench b;
  std::string pak = pak::EncodeRecord(testkit::Verse("Psalm 23:1", testkit::Psalm23_1));
  b.dir.Write("ONE.PAK", pak);
  // A year on, the reference-to-verse way is long known and not due; the
  // other way is new.
  b.dir.Write("REVIEW.DAT",
              "\"2026-12-20\",\"09:00:00\",\"ONE.PAK\",\"Psalm 23:1\",\"R--V\",\"easy\",3\r\n");
  std::string typed = "ps 24\b3 1\r\r";
  std::size_t i = 0;
  std::string gradeRow, shownReference, field;
  b.respond = [&](Wait, const console::Screen& s) -> std::string {
    if (ScreenOf() == Screen::Grade) {
      gradeRow = Trim(TextOf(s, 19, 15, 53));
      shownReference = Trim(TextOf(s, 16, 6, 30));
      field = TextOf(s, 7, 36, 30);
    }
    if (ScreenOf() == Screen::Summary) return "x";
    return i < typed.size() ? std::string(1, typed[i++]) : "\x1b";
  };
  RunRecall(b, {true, AnswerWay::FirstLetters, false});
  EXPECT_EQ(gradeRow, " MISSED 0:  ENTER - GOOD, NEXT IN 3 DAYS");
  EXPECT_EQ(shownReference, "YOU TYPED: ps 23 1");
  EXPECT_EQ(field, pak::Fit("Psalm 23:1", 30));  // no dots of the input field left
  auto lines = b.LogLines();
  ASSERT_EQ(lines.size(), 2u) << b.Log();
  EXPECT_EQ(lines[1].way, study::Way::VerseToReference);
  EXPECT_EQ(lines[1].grade, study::fsrs::Grade::Good);
}

// Typing, the last grade is taken back by Backspace before anything is
// typed of the next card, or by F3 at any time; U is a letter.
TEST(RecallFlow, TypingModesTakeTheLastGradeBack) {
  struct Case {
    const char* name;
    AnswerWay way;
    std::vector<std::string> keys;  // on the second card's typing screen
  };
  for (const Case& c : {
           Case{"Backspace, nothing typed", AnswerWay::FirstLetters, {console::key::Backspace}},
           Case{"F3 after a letter", AnswerWay::FirstLetters, {"h", console::key::F(3)}},
           Case{"Backspace, whole words", AnswerWay::WholeWords, {console::key::Backspace}},
           Case{"F3 in a word", AnswerWay::WholeWords, {"H", "u", console::key::F(3)}},
       }) {
    SCOPED_TRACE(c.name);
    StudyBench b;
    WritePsalm(b);
    std::vector<std::string> cards, prompts;
    std::size_t logAtUndo = 99, at = 0, calls = 0;
    bool firstGraded = false, undone = false;
    b.respond = [&](Wait, const console::Screen& s) -> std::string {
      Screen what = ScreenOf();
      if (what == Screen::Summary || what == Screen::Other) return "x";
      if (what == Screen::Grade) {
        if (!firstGraded) return firstGraded = true, "1";
        return console::key::Esc;
      }
      if (what != Screen::TypeLetters && what != Screen::TypeWords) return console::key::Esc;
      if (cards.empty() || cards.back() != CardOn(s)) {
        cards.push_back(CardOn(s));
        prompts.push_back(TextOf(s, 21, 15, 53));
      }
      if (++calls > 300) return console::key::Esc;  // never stuck
      if (!firstGraded) return "?";                 // each word shown, then the grade keys
      if (undone) return console::key::Esc;
      if (at < c.keys.size()) {
        if (at == c.keys.size() - 1) logAtUndo = b.LogLines().size(), undone = true;
        return c.keys[at++];
      }
      return console::key::Esc;
    };
    RunRecall(b, {true, c.way, false});
    ASSERT_GE(cards.size(), 3u);
    EXPECT_EQ(cards[0], "Psalm 23:1 R--V");
    EXPECT_EQ(cards[1], "Psalm 23:2 R--V");
    EXPECT_EQ(cards[2], "Psalm 23:1 R--V");  // asked again
    EXPECT_EQ(logAtUndo, 1u);
    EXPECT_TRUE(b.LogLines().empty()) << b.Log();  // the grade's line taken back
    EXPECT_EQ(prompts[0].find("F3 - UNDO"), std::string::npos) << prompts[0];
    EXPECT_NE(prompts[1].find("F3 - UNDO"), std::string::npos) << prompts[1];
  }
}

// A passage: the cards in record order, each cued by the one before it; a
// missed verse comes back, still cued by its own predecessor.
TEST(RecallFlow, APassageInOrderEndToEnd) {
  StudyBench b;
  WritePsalm(b);
  std::vector<std::string> asked, cues;
  b.respond = [&](Wait w, const console::Screen& s) -> std::string {
    if (w == Wait::Question) {
      asked.push_back(CardOn(s));
      cues.push_back(Trim(TextOf(s, 16, 6, 70)) + " | " + Trim(TextOf(s, 17, 6, 70)));
    }
    if (w == Wait::Answer) return CardOn(s) == "Psalm 23:2 R--V" && asked.size() == 2 ? "2" : "1";
    return "x";
  };
  RunRecall(b, {true, AnswerWay::Said, true});
  EXPECT_EQ(asked, (std::vector<std::string>{"Psalm 23:1 R--V", "Psalm 23:2 R--V",
                                             "Psalm 23:3 R--V", "Psalm 23:2 R--V"}));
  EXPECT_EQ(cues, (std::vector<std::string>{
                      "THE PASSAGE BEGINS HERE | ",
                      "AFTER Psalm 23:1: | The LORD is my shepherd; I shall not want.",
                      "AFTER Psalm 23:2: | ... lie down in green pastures: he leadeth me beside "
                      "the still waters.",
                      "AFTER Psalm 23:1: | The LORD is my shepherd; I shall not want.",
                  }));
  auto lines = b.LogLines();
  ASSERT_EQ(lines.size(), 4u) << b.Log();
  std::vector<std::pair<std::string, study::fsrs::Grade>> got;
  for (const auto& l : lines) got.emplace_back(l.reference, l.grade);
  using G = study::fsrs::Grade;
  EXPECT_EQ(got, (std::vector<std::pair<std::string, G>>{{"Psalm 23:1", G::Good},
                                                         {"Psalm 23:2", G::Again},
                                                         {"Psalm 23:3", G::Good},
                                                         {"Psalm 23:2", G::Good}}));
  for (const auto& l : lines) EXPECT_EQ(l.way, study::Way::ReferenceToVerse);
}

// Hints fade with the interval: a new card shows its whole verse, the same
// card due three days after a Good shows level 3; "?" shows one more word.
TEST(RecallFlow, HintsFollowTheIntervalAndTheKeyShowsOneMoreWord) {
  StudyBench b;
  b.dir.Write("ONE.PAK", pak::EncodeRecord(testkit::Verse("Psalm 23:1", testkit::Psalm23_1)));
  std::vector<std::string> questions;
  int asks = 0;
  b.respond = [&](Wait w, const console::Screen& s) -> std::string {
    if (w == Wait::Question) {
      questions.push_back(Trim(TextOf(s, 8, 6, 70)));
      return ++asks == 2 ? "?" : "x";
    }
    if (w == Wait::Answer) return "1";
    return "x";
  };
  RunRecall(b, {true, AnswerWay::Said, false});
  b.NextDay(3);
  RunRecall(b, {true, AnswerWay::Said, false});
  EXPECT_EQ(questions, (std::vector<std::string>{
                           "The LORD is my shepherd; I shall not want.",
                           "T__ L___ i_ my s_______; I s____ n__ w___.",
                           "The L___ i_ my s_______; I s____ n__ w___.",
                       }));
  EXPECT_EQ(b.LogLines().size(), 2u);
}

TEST(RecallArgs, TakenOutOfTheStudyArguments) {
  struct Case {
    std::vector<std::string> args, left;
    AnswerWay way;
    bool inOrder, wanted;
    const char* bad;
  };
  for (const auto& c : std::vector<Case>{
           {{"--new", "3", "A.PAK"}, {"A.PAK"}, AnswerWay::Said, false, false, ""},
           {{"--type", "A.PAK"}, {"A.PAK"}, AnswerWay::FirstLetters, false, true, ""},
           {{"--type=words", "--in-order"}, {}, AnswerWay::WholeWords, true, true, ""},
           {{"--hints", "--cram"}, {}, AnswerWay::Said, false, true, ""},
           {{"--", "--type"}, {"--type"}, AnswerWay::Said, false, false, ""},
           {{"--type=morse"}, {}, AnswerWay::Said, false, false, "letters or words"},
       }) {
    RecallOptions r;
    auto args = console::ParseOptions(StudyOptions, c.args);
    ASSERT_TRUE(args) << args.error().what;
    auto read = ReadRecallOptions(*args, r);
    const std::string bad = read ? "" : read.error().what;
    EXPECT_NE(bad.find(c.bad), std::string::npos);
    if (!bad.empty()) continue;
    EXPECT_EQ(args->positional, c.left);
    EXPECT_EQ(r.way, c.way);
    EXPECT_EQ(r.inOrder, c.inOrder);
    EXPECT_EQ(r.wanted, c.wanted);
  }
}

}  // namespace
}  // namespace kestrane::recall
