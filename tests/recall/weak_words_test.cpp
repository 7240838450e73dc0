// The words typed recall misses: kept in REVIEW.DAT with their grade,
// listed by progress --words, drilled by study --weak.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "base/cp437.hpp"
#include "cli/progress_text.hpp"
#include "pak/record.hpp"
#include "recall/passage.hpp"
#include "recall/recall_fixture.hpp"
#include "recall/session.hpp"
#include "study/missed_words.hpp"
#include "study/study_fixture.hpp"

namespace kestrane::recall {
namespace {

using study::testing::StudyBench;
using study::testing::Wait;
using testkit::TextOf;

TEST(MissedWords, ALineOfItsOwnKindTiedToItsGrade) {
  study::WordsLine w;
  w.when = study::testing::Day(2026, 12, 24);
  w.when.tm_min = 15;
  w.pak = "PS.PAK";
  w.reference = "Psalm \"23\":1";
  w.missed = {{4, "shepherd"}, {8, "want"}};
  const std::string text = study::FormatWordsLine(w);
  EXPECT_EQ(text,
            "\"2026-12-24\",\"09:15:00\",\"PS.PAK\",\"Psalm \"\"23\"\":1\",\"R--V\",\"words\",4,"
            "\"shepherd\",8,\"want\"\r\n");
  auto back = study::ParseWordsLine(text.substr(0, text.size() - 2));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->reference, w.reference);
  EXPECT_EQ(back->missed, w.missed);
  EXPECT_EQ(back->when.tm_min, 15);
  // Today's grade parser refuses it, so a program that knows only grades
  // passes it by; the replay does not count it as damaged.
  EXPECT_FALSE(study::ParseReviewLine(text.substr(0, text.size() - 2)));
  EXPECT_TRUE(study::IsWordsLine(text.substr(0, text.size() - 2)));
  for (const char* bad : {"\"2026-12-24\",\"09:15:00\",\"PS.PAK\",\"P 1\",\"R--V\",\"words\",4",
                          "\"2026-12-24\",\"09:15:00\",\"PS.PAK\",\"P 1\",\"R--V\",\"good\",4",
                          "\"2026-13-24\",\"09:15:00\",\"PS.PAK\",\"P 1\",\"R--V\",\"words\"",
                          "\"2026-12-24\",\"09:15:00\",\"PS.PAK\",\"P 1\",\"X--V\",\"words\""})
    EXPECT_FALSE(study::ParseWordsLine(bad)) << bad;

  // Only a words line whose grade is in the log counts; a grade typed
  // with nothing missed counts a right for each word missed before.
  testkit::TempDir dir;
  study::ReviewLine g;
  g.when = w.when;
  g.pak = w.pak;
  g.reference = w.reference;
  std::string log = study::FormatReviewLine(g) + text;
  study::WordsLine orphan = w;
  orphan.when.tm_sec = 9;  // no grade at 09:15:09
  log += study::FormatWordsLine(orphan);
  study::ReviewLine later = g;
  later.when.tm_mday = 25;
  study::WordsLine clean = w;
  clean.when.tm_mday = 25;
  clean.missed = {{8, "want"}};
  log += study::FormatReviewLine(later) + study::FormatWordsLine(clean);
  dir.Write("REVIEW.DAT", log);
  auto slips = study::ReadSlips(dir.Path("REVIEW.DAT"));
  ASSERT_EQ(slips.size(), 1U);
  const study::CardSlips& c = slips.begin()->second;
  ASSERT_EQ(c.words.size(), 2U);
  EXPECT_EQ(c.words[0].word.text, "shepherd");
  EXPECT_EQ(c.words[0].misses, 1);
  EXPECT_EQ(c.words[0].rightSince, 1);
  EXPECT_EQ(c.words[1].misses, 2);
  EXPECT_EQ(c.words[1].rightSince, 0);
  study::ReplayCounts counts;
  study::ReplayLog(dir.Path("REVIEW.DAT"), {}, &counts);
  EXPECT_EQ(counts.damaged, 0U);
}

// Typed recall on two days with misses on given words; progress --words
// lists them by how often; study --weak hides just the weak ones and stops
// asking a word after it is typed right twice in a row.
TEST(WeakWords, MissedWordsListedThenDrilledUntilTypedRightTwice) {
  StudyBench b;
  b.dir.Write("PS.PAK", pak::EncodeRecord(testkit::Verse("Psalm 23:1", testkit::Psalm23_1)) +
                            pak::EncodeRecord(testkit::Verse(
                                "Psalm 23:2", "He maketh me to lie down in green pastures.")));
  // "The LORD is my shepherd; I shall not want." as first letters.
  std::map<std::string, std::string> script;
  std::size_t at = 0;
  std::string card;
  std::vector<std::string> weakScreens;
  int waits = 0;
  b.respond = [&](Wait w, const console::Screen& s) -> std::string {
    if (++waits > 400) {  // a session that never ends fails, not hangs
      ADD_FAILURE() << "too many screens\n" << s.Dump();
      return waits > 410 ? "x" : console::key::Esc;
    }
    std::string row19 = TextOf(s, 19, 15, 40);
    if (row19.starts_with("  TYPE THE FIRST LETTER")) {
      std::string now = console::TrimEnd(TextOf(s, 7, 36, 15));
      if (now != card || at >= script[card].size()) {
        card = now;
        at = 0;
        std::string shown = console::TrimEnd(TextOf(s, 8, 6, 70));
        weakScreens.push_back(shown);
        if (script[card] == "right") {  // the first letter of every hidden word
          std::string verse = testkit::Psalm23_1, letters;
          for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i] == '_' && (i == 0 || shown[i - 1] != '_'))
              letters += static_cast<char>(std::tolower(static_cast<unsigned char>(verse[i])));
          script[card] = letters;
        }
      }
      return std::string(1, script[card][at++]);
    }
    if (row19.starts_with("  TYPE THE REFERENCE")) {  // one key at a time, then Enter
      std::string ref = TextOf(s, 8, 6, 9) == "He maketh" ? "ps 23 2\r" : "ps 23 1\r";
      std::string typedSoFar = console::TrimEnd(TextOf(s, 7, 36, 30));
      typedSoFar.erase(typedSoFar.find_last_not_of('.') + 1);
      return std::string(1, ref[std::min(typedSoFar.size(), ref.size() - 1)]);
    }
    if (row19.starts_with(" MISSED ")) return "3";  // Hard, whatever was missed
    return w == Wait::Answer ? "1" : "x";
  };
  RecallOptions typed;
  typed.wanted = true;
  typed.way = AnswerWay::FirstLetters;
  auto run = [&](RecallOptions r) {
    auto cards = study::LoadStudyCards(b.hp.files, {}, "study");
    ASSERT_TRUE(cards) << cards.error().what;
    RecallSession s(b.con, cards->cards, study::OptionsFor(b.hp.files, {}), r);
    testkit::RunOn(b, s);
  };
  script = {{"Psalm 23:1", "tlimxisnx"}, {"Psalm 23:2", "hmmtldigp"}};  // shepherd, want
  run(typed);
  b.NextDay(30);                                                        // everything due again
  script = {{"Psalm 23:1", "tlimxisnw"}, {"Psalm 23:2", "hmmtldigp"}};  // shepherd
  run(typed);

  std::ostringstream out, err;
  ASSERT_EQ(cli::ProgressCommand({"--words"}, out, err, b.hp.files), 0) << err.str();
  EXPECT_EQ(out.str(),
            "PS.PAK  Psalm 23:1\n"
            "  shepherd          2 misses     last 2027-01-23  weak\n"
            "  want              1 miss       last 2026-12-24  weak\n");
  std::ostringstream csv;
  ASSERT_EQ(cli::ProgressCommand({"--words", "--csv"}, csv, err, b.hp.files), 0);
  EXPECT_NE(csv.str().find("PS.PAK,Psalm 23:1,want,9,1,2026-12-24,1,yes\n"), std::string::npos)
      << csv.str();

  // --weak: 23:2 never slipped and is not asked. First both words hidden
  // (want was right once since), then shepherd alone, then nothing.
  b.NextDay();
  weakScreens.clear();
  script = {{"Psalm 23:1", "right"}};
  at = 0;
  card.clear();
  auto args = console::ParseOptions(StudyOptions, {"--weak"});
  ASSERT_TRUE(args);
  RecallOptions weak;
  ASSERT_TRUE(ReadRecallOptions(*args, weak));
  ASSERT_TRUE(ReadPassageOptions(*args, weak));
  EXPECT_EQ(weak.way, AnswerWay::FirstLetters);
  run(weak);
  EXPECT_EQ(weakScreens, (std::vector<std::string>{"The LORD is my ________; I shall not ____.",
                                                   "The LORD is my ________; I shall not want."}));
  auto slips = study::ReadSlips(b.dir.Path("REVIEW.DAT"));
  EXPECT_FALSE(slips.begin()->second.Weak());
  std::ostringstream after;
  ASSERT_EQ(cli::ProgressCommand({"--words"}, after, err, b.hp.files), 0);
  EXPECT_EQ(after.str().find("weak"), std::string::npos) << after.str();
}

// A passage typed by first letters misses "three" of the long verse's third
// line and "short" of the first verse; study --weak then asks the line card
// as a passage asks it (its line alone in its row, just the weak word
// hidden, the two lines before as context) beside the whole verse (no
// context, as before), each until typed right twice in a row;
// progress --words lists the line card under its own name.
TEST(WeakWords, ALineCardOfALongVerseIsDrilledInItsContext) {
  StudyBench b;
  b.dir.Write("PS.PAK", testkit::PassageWithALongVerse());
  const std::string line3 = "Ps 119:2 \xE2\x80\x94 line 3";
  const RecallSession* running = nullptr;
  bool missing = true;  // the first day misses "three" and "short"
  struct Asked {
    std::string reference;
    std::vector<std::string> rows;  // the card's rows 7-12, then 15-16
  };
  std::vector<Asked> asked;
  int waits = 0;
  b.respond = [&](Wait w, const console::Screen& s) -> std::string {
    if (++waits > 400) {  // a session that never ends fails, not hangs
      ADD_FAILURE() << "too many screens\n" << s.Dump();
      return waits > 410 ? "x" : console::key::Esc;
    }
    if (w == Wait::Typing) {
      const Model& m = running->Recall();
      const TypedRecall& typed = *m.asking.typed;
      const std::string& reference = m.study.shown.front.card.reference;
      if (typed.next() == 0 && typed.pending().empty()) {
        Asked a{reference, {}};
        for (int row : {7, 8, 9, 10, 11, 12, 15, 16})
          a.rows.push_back(console::TrimEnd(TextOf(s, row, row == 7 ? 36 : 6, row == 7 ? 15 : 70)));
        asked.push_back(std::move(a));
      }
      const std::string& word = typed.words()[typed.next()].text;
      if (missing && ((reference == line3 && word == "three") ||
                      (reference == "Ps 119:1" && word.starts_with("short"))))
        return "x";
      return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(word[0]))));
    }
    return w == Wait::Answer ? "1" : "x";
  };
  auto run = [&](RecallOptions r) {
    auto cards = study::LoadStudyCards(b.hp.files, {}, "study");
    ASSERT_TRUE(cards) << cards.error().what;
    RecallSession s(b.con, cards->cards, study::OptionsFor(b.hp.files, {}), r);
    running = &s;
    testkit::RunOn(b, s);
  };
  RecallOptions passage;
  passage.wanted = passage.passage = true;
  passage.way = AnswerWay::FirstLetters;
  run(passage);
  {
    auto slips = study::ReadSlips(b.dir.Path("REVIEW.DAT"));
    ASSERT_TRUE(slips.count({"PS.PAK", line3})) << b.Log();
    EXPECT_TRUE(slips.at({"PS.PAK", line3}).Weak());
    EXPECT_FALSE(slips.count({"PS.PAK", "Ps 119:2"}));  // the verse's own card was not asked
  }

  b.NextDay();
  missing = false;
  asked.clear();
  auto args = console::ParseOptions(StudyOptions, {"--weak"});
  ASSERT_TRUE(args);
  RecallOptions weak;
  ASSERT_TRUE(ReadRecallOptions(*args, weak));
  ASSERT_TRUE(ReadPassageOptions(*args, weak));
  run(weak);
  const std::vector<std::string> lineShown = {"Ps 119:2",
                                              "",
                                              "",
                                              "",
                                              "charlie _____ of the long verse",
                                              "",
                                              "Ps 119:2  alpha one of the long verse",
                                              "Ps 119:2  bravo two of the long verse"};
  const std::vector<std::string> verseShown = {"Ps 119:1", "Verse one, _____.", "", "", "", "", "",
                                               ""};
  // The latest slip first; each asked again at the end until right twice.
  ASSERT_EQ(asked.size(), 4U);
  for (std::size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(asked[i].reference, i % 2 ? "Ps 119:1" : line3) << i;
    EXPECT_EQ(asked[i].rows, i % 2 ? verseShown : lineShown) << i;
  }
  auto slips = study::ReadSlips(b.dir.Path("REVIEW.DAT"));
  for (const auto& [key, c] : slips) EXPECT_FALSE(c.Weak()) << key.second;

  std::ostringstream out, err;
  ASSERT_EQ(cli::ProgressCommand({"--words"}, out, err, b.hp.files), 0) << err.str();
  EXPECT_EQ(out.str(),
            "PS.PAK  Ps 119:1\n"
            "  short             1 miss       last 2026-12-24\n"
            "PS.PAK  " +
                line3 +
                "\n"
                "  three             1 miss       last 2026-12-24\n");
}

// The words go in the grade's one write: taking the grade back takes them.
TEST(WeakWords, UndoTakesTheWordsBackWithTheGrade) {
  StudyBench b;
  b.dir.Write("PS.PAK", pak::EncodeRecord(testkit::Verse("Psalm 23:1", testkit::Psalm23_1)) +
                            pak::EncodeRecord(testkit::Verse("Psalm 23:2", "He maketh me.")));
  int grades = 0;
  std::string logBeforeUndo;
  b.respond = [&](Wait, const console::Screen& s) -> std::string {
    std::string row19 = TextOf(s, 19, 15, 40);
    if (row19.starts_with("  TYPE THE FIRST LETTER")) return "x";  // every word missed
    if (row19.starts_with(" MISSED ")) {
      if (++grades == 1) return "3";
      if (grades > 2) return console::key::Esc;
      logBeforeUndo = b.Log();
      return "u";
    }
    return console::key::Esc;
  };
  RecallOptions typed;
  typed.wanted = true;
  typed.way = AnswerWay::FirstLetters;
  auto cards = study::LoadStudyCards(b.hp.files, {}, "study");
  ASSERT_TRUE(cards) << cards.error().what;
  RecallSession s(b.con, cards->cards, study::OptionsFor(b.hp.files, {}), typed);
  testkit::RunOn(b, s);
  EXPECT_NE(logBeforeUndo.find("\"words\",0,\"The\",1,\"LORD\""), std::string::npos)
      << logBeforeUndo;
  EXPECT_EQ(b.Log(), "");
}

}  // namespace
}  // namespace kestrane::recall
