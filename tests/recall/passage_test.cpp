// study --passage: a verse a card, new verses in the passage's order, the
// verses before as context, and the cap of a passage's cards a day.
#include "recall/passage.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/cp437.hpp"
#include "pak/record.hpp"
#include "recall/recall_fixture.hpp"
#include "study/commands.hpp"
#include "study/passage.hpp"
#include "study/snapshot.hpp"
#include "study/study_fixture.hpp"

namespace kestrane::recall {
namespace {

using study::testing::StudyBench;
using study::testing::Wait;
using testkit::TextOf;

std::string Ref(int verse) {
  return "Ps 119:" + std::to_string(verse);
}

std::string PassagePak(int verses) {
  std::string pak;
  for (int v = 1; v <= verses; ++v)
    pak += pak::EncodeRecord(
        testkit::Verse(Ref(v), "Verse " + std::to_string(v) + " of the passage, said after verse " +
                                   std::to_string(v - 1) + " and before the next one."));
  return pak;
}

// What `due --passage --per-day N` counts today (due and new), and all
// it said.
std::pair<std::size_t, std::string> DueToday(StudyBench& b, const std::string& perDay) {
  std::ostringstream out, err;
  EXPECT_LE(study::DueCommand({"--passage", "--per-day", perDay}, out, err, b.hp.files, b.hp.now),
            1)
      << err.str();
  std::size_t counted = 0;
  if (auto at = out.str().find(" due and "); at != std::string::npos) {
    std::size_t start = out.str().rfind('\n', at) + 1;
    counted = std::stoul(out.str().substr(start)) + std::stoul(out.str().substr(at + 9));
  }
  return {counted, out.str()};
}

// A 20-verse passage studied every day for six weeks, two verses of
// context, five cards a day; some answers missed. Every question shows the
// verses before it, no verse is new before the one it follows, and no day
// asks more than five cards of the passage.
TEST(PassageFlow, TwentyVersesOverSixWeeks) {
  StudyBench b;
  b.dir.Write("PS119.PAK", PassagePak(20));
  RecallOptions r;
  r.wanted = r.passage = true;
  r.context = 2;
  r.perDay = 5;
  std::string asked;
  int answers = 0;
  b.respond = [&](Wait w, const console::Screen& s) -> std::string {
    if (w == Wait::Question) {
      asked = console::TrimEnd(TextOf(s, 7, 36, 15));
      int v = std::stoi(asked.substr(7));
      std::vector<std::string> want, shown;
      for (int k = std::max(1, v - 2); k < v; ++k) want.push_back(Ref(k));
      for (int row = 15; row < 15 + static_cast<int>(want.size()); ++row) {
        std::string line = console::TrimEnd(TextOf(s, row, 6, 70));
        shown.push_back(line.substr(0, line.find("  ")));
      }
      EXPECT_EQ(shown, want) << s.Dump();
      if (v == 1) {
        EXPECT_EQ(console::TrimEnd(TextOf(s, 15, 6, 70)), "THE PASSAGE BEGINS HERE");
      } else {  // the verse just before, its end
        EXPECT_NE(TextOf(s, 14 + static_cast<int>(want.size()), 6, 70)
                      .find("said after verse " + std::to_string(v - 2)),
                  std::string::npos);
      }
      EXPECT_EQ(TextOf(s, 4, 4, 18), "REFERENCE to VERSE");
    }
    if (w == Wait::Answer) return ++answers % 7 == 0 ? "2" : "1";
    return "x";
  };
  for (int day = 0; day < 42; ++day) {
    auto cards = study::LoadStudyCards(b.hp.files, {}, "study");
    ASSERT_TRUE(cards) << cards.error().what;
    RecallSession s(b.con, cards->cards, study::OptionsFor(b.hp.files, {}), r);
    testkit::RunOn(b, s);
    b.NextDay();
  }
  std::map<long, std::set<std::string>> perDay;
  std::vector<std::string> firsts;
  std::set<std::string> seen;
  for (const auto& l : b.LogLines()) {
    EXPECT_EQ(l.way, study::Way::ReferenceToVerse);
    perDay[study::DayNumber(l.when)].insert(l.reference);
    if (seen.insert(l.reference).second) firsts.push_back(l.reference);
  }
  for (const auto& [day, refs] : perDay) EXPECT_LE(refs.size(), 5U) << study::DayText(day);
  // Every verse introduced, each after the one before it.
  ASSERT_EQ(firsts.size(), 20U);
  for (int v = 1; v <= 20; ++v) EXPECT_EQ(firsts[static_cast<std::size_t>(v - 1)], Ref(v));
  EXPECT_GE(perDay.size(), 30U);  // studied on most days, not all at once
}

// A notice (here of an undo) keeps its row 16: the nearest verse stands
// below it.
TEST(PassageFlow, ANoticeKeepsItsRowAboveTheNearestVerse) {
  StudyBench b;
  b.dir.Write("PS119.PAK", PassagePak(5));
  RecallOptions r;
  r.wanted = r.passage = true;
  int questions = 0;
  std::vector<std::string> rows;
  b.respond = [&](Wait w, const console::Screen& s) -> std::string {
    if (w == Wait::Question && ++questions == 4) return "u";  // takes back 119:3
    if (w == Wait::Question && questions == 5) {
      rows = {console::TrimEnd(TextOf(s, 7, 36, 15)), console::TrimEnd(TextOf(s, 15, 4, 70)),
              console::TrimEnd(TextOf(s, 16, 4, 40)),
              console::TrimEnd(TextOf(s, 17, 6, 70)).substr(0, 8)};
      return console::key::Esc;
    }
    return w == Wait::Answer ? "1" : "x";
  };
  auto cards = study::LoadStudyCards(b.hp.files, {}, "study");
  ASSERT_TRUE(cards) << cards.error().what;
  RecallSession s(b.con, cards->cards, study::OptionsFor(b.hp.files, {}), r);
  testkit::RunOn(b, s);
  EXPECT_EQ(rows,
            (std::vector<std::string>{Ref(3), "", "THE LAST GRADE WAS TAKEN BACK", "Ps 119:2"}));
}

// Every day for two weeks, three cards a day, some answers missed: each
// line of the long verse is a card of its own, shown alone in its row with
// the two lines or verses before it as context; no line or verse is new
// before the one it follows; `due --passage` counts each day what study
// asks; and the log names a line apart from its verse, in lines today's
// reader takes in.
TEST(PassageFlow, ALongVerseIsLearntLineByLine) {
  StudyBench b;
  b.dir.Write("PS.PAK", testkit::PassageWithALongVerse());
  const std::string dash = " \xE2\x80\x94 line ";
  const std::vector<std::string> units = {Ref(1),
                                          Ref(2) + dash + "1",
                                          Ref(2) + dash + "2",
                                          Ref(2) + dash + "3",
                                          Ref(2) + dash + "4",
                                          Ref(3),
                                          Ref(4)};
  // The text each unit ends with in the context rows, and the card row of a line.
  const std::vector<std::string> ends = {"short.",
                                         "alpha one of the long verse",
                                         "bravo two of the long verse",
                                         "charlie three of the long verse",
                                         "delta four of the long verse",
                                         "Verse three.",
                                         "Verse four."};
  const std::map<std::string, int> rowOf = {
      {units[1], 0}, {units[2], 1}, {units[3], 3}, {units[4], 4}};
  {
    std::ostringstream out, err;
    EXPECT_EQ(study::DueCommand({"--passage"}, out, err, b.hp.files, b.hp.now), 0) << err.str();
    EXPECT_NE(out.str().find("0 cards due and 7 new"), std::string::npos) << out.str();
  }
  RecallOptions r;
  r.wanted = r.passage = true;
  r.perDay = 3;
  const RecallSession* running = nullptr;
  int answers = 0;
  b.respond = [&](Wait w, const console::Screen& s) -> std::string {
    if (w == Wait::Question) {
      const study::StudyCard& card = running->Recall().study.shown.front.card;
      auto at = std::find(units.begin(), units.end(), card.reference);
      EXPECT_NE(at, units.end()) << card.reference;
      if (at == units.end()) return console::key::Esc;
      const int k = static_cast<int>(at - units.begin());
      if (k == 0) {
        EXPECT_EQ(console::TrimEnd(TextOf(s, 15, 6, 70)), "THE PASSAGE BEGINS HERE");
      }
      for (int j = std::max(0, k - 2), row = 15; j < k; ++j, ++row) {
        std::string line = console::TrimEnd(TextOf(s, row, 6, 70));
        EXPECT_TRUE(
            line.starts_with(j >= 1 && j <= 4 ? Ref(2) : units[static_cast<std::size_t>(j)]))
            << line;
        EXPECT_TRUE(line.ends_with(ends[static_cast<std::size_t>(j)])) << k << ": " << s.Dump();
      }
      EXPECT_EQ(console::TrimEnd(TextOf(s, 7, 36, 15)), k >= 1 && k <= 4 ? Ref(2) : card.reference);
      // A line's card holds that line alone: the other rows are blank.
      if (auto line = rowOf.find(card.reference); line != rowOf.end())
        for (int row = 0; row < pak::LineCount; ++row)
          if (row != line->second) {
            EXPECT_EQ(console::TrimEnd(TextOf(s, 8 + row, 6, 70)), "") << s.Dump();
          }
    }
    if (w == Wait::Answer) return ++answers % 5 == 0 ? "2" : "1";
    return "x";
  };
  std::map<long, std::set<std::string>> perDay;
  for (int day = 0; day < 14; ++day) {
    const auto [counted, said] = DueToday(b, "3");
    auto cards = study::LoadStudyCards(b.hp.files, {}, "study");
    ASSERT_TRUE(cards) << cards.error().what;
    RecallSession s(b.con, cards->cards, study::OptionsFor(b.hp.files, {}), r);
    running = &s;
    const long today = study::DayNumber(b.hp.now);
    testkit::RunOn(b, s);
    std::set<std::string> asked;
    for (const auto& l : b.LogLines())
      if (study::DayNumber(l.when) == today) asked.insert(l.reference);
    EXPECT_EQ(asked.size(), counted) << "day " << day << "\n" << said;
    b.NextDay();
  }
  std::vector<std::string> firsts;
  std::set<std::string> seen;
  for (const auto& l : b.LogLines()) {  // a line that does not read fails here
    perDay[study::DayNumber(l.when)].insert(l.reference);
    EXPECT_NE(l.reference, Ref(2));  // the verse's own card is not asked as a passage
    if (seen.insert(l.reference).second) firsts.push_back(l.reference);
  }
  EXPECT_EQ(firsts, units);
  for (const auto& [day, refs] : perDay) EXPECT_LE(refs.size(), 3U) << study::DayText(day);
  // The lines are scheduled apart from their verse.
  study::ReplayCounts counts;
  auto schedule = study::LoadSchedule(b.dir.Path(study::ReviewLogName), {}, &counts);
  EXPECT_EQ(counts.damaged, 0U);
  EXPECT_EQ(schedule.Find("PS.PAK", Ref(2), study::Way::ReferenceToVerse), nullptr);
  EXPECT_NE(schedule.Find("PS.PAK", units[3], study::Way::ReferenceToVerse), nullptr);
  // No reference a PAK can hold is a line card's: no character of code page
  // 437 is the dash.
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(console::Cp437ToUtf8(all).find("\xE2\x80\x94"), std::string::npos);
}

// Three passages of different lengths studied for eight weeks, four cards
// of a passage a day, one answer in six missed: the day is levelled across
// them (some cards asked before they are due), and every day `due
// --passage` counts exactly the cards that day's study asks.
TEST(PassageFlow, ALevelledDayIsCountedByDueAsStudyAsksIt) {
  StudyBench b;
  const std::map<std::string, int> paks = {{"A.PAK", 12}, {"B.PAK", 30}, {"C.PAK", 6}};
  for (const auto& [name, verses] : paks) b.dir.Write(name, PassagePak(verses));
  RecallOptions r;
  r.wanted = r.passage = true;
  r.perDay = 4;
  int answers = 0;
  b.respond = [&](Wait w, const console::Screen&) -> std::string {
    if (w == Wait::Answer) return ++answers % 6 == 0 ? "2" : "1";
    return "x";
  };
  int early = 0;
  for (int day = 0; day < 56; ++day) {
    const auto [counted, said] = DueToday(b, "4");
    const long today = study::DayNumber(b.hp.now);
    const study::Schedule before = study::LoadSchedule(b.dir.Path(study::ReviewLogName), {});
    auto cards = study::LoadStudyCards(b.hp.files, {}, "study");
    ASSERT_TRUE(cards) << cards.error().what;
    RecallSession s(b.con, cards->cards, study::OptionsFor(b.hp.files, {}), r);
    testkit::RunOn(b, s);
    std::map<std::string, std::set<std::string>> asked;  // per PAK
    std::size_t total = 0;
    for (const auto& l : b.LogLines()) {
      if (study::DayNumber(l.when) != today || !asked[l.pak].insert(l.reference).second) continue;
      ++total;
      const study::CardState* was = before.Find(l.pak, l.reference, l.way);
      early += was && was->dueDay > today;
    }
    EXPECT_EQ(total, counted) << "day " << day << "\n" << said;
    for (const auto& [pak, refs] : asked) EXPECT_LE(refs.size(), 4U) << pak << " day " << day;
    b.NextDay();
  }
  EXPECT_GT(early, 0);
  // Every verse of every passage introduced, in order.
  std::map<std::string, std::vector<std::string>> firsts;
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& l : b.LogLines())
    if (seen.insert({l.pak, l.reference}).second) firsts[l.pak].push_back(l.reference);
  for (const auto& [name, verses] : paks) {
    std::vector<std::string> want;
    for (int v = 1; v <= verses; ++v) want.push_back(Ref(v));
    EXPECT_EQ(firsts[name], want) << name;
  }
}

// The day's plan, from a schedule made by hand.
TEST(PassagePlan, CapsTheDayKeepsTheOrderAndAsksTheMostOverdue) {
  auto order = study::PassageOrder(study::CardsOfPak("P.PAK", PassagePak(8)));
  ASSERT_EQ(order.size(), 8U);
  const long today = study::DayNumber(2027, 3, 1);
  using G = study::fsrs::Grade;
  auto refs = [](const std::vector<study::StudyCard>& plan) {
    std::vector<std::string> out;
    for (const auto& c : plan) out.push_back(c.reference);
    return out;
  };
  study::Schedule s;
  // Verses 1-4 graded long ago (due at once, 1 the longest overdue), 5 graded today.
  for (int v = 1; v <= 4; ++v)
    s.Apply("P.PAK", Ref(v), study::Way::ReferenceToVerse, today - 40 + v, G::Good);
  s.Apply("P.PAK", Ref(5), study::Way::ReferenceToVerse, today, G::Good);
  // No cap: the due verses in order, then every new one after 5.
  EXPECT_EQ(refs(study::PlanPassageDay(order, s, today, 10, 0)),
            (std::vector<std::string>{Ref(1), Ref(2), Ref(3), Ref(4), Ref(6), Ref(7), Ref(8)}));
  // A cap of 2 with 5 done today: one left, the most overdue.
  EXPECT_EQ(refs(study::PlanPassageDay(order, s, today, 10, 2)),
            (std::vector<std::string>{Ref(1)}));
  // A cap also levels the day: five cards whose intervals average under
  // two reviews a day, and a share of one new verse a day (a seventh of the
  // three waiting) already taken by 5, get two reviews: the least overdue
  // (3 and 4) wait for a lighter day, and no verse is new.
  EXPECT_EQ(refs(study::PlanPassageDay(order, s, today, 10, 7)),
            (std::vector<std::string>{Ref(1), Ref(2)}));
  // Without 5 graded today: the same reviews and the day's new verse, none
  // where the day's new limit is spent.
  study::Schedule old;
  for (int v = 1; v <= 4; ++v)
    old.Apply("P.PAK", Ref(v), study::Way::ReferenceToVerse, today - 40 + v, G::Good);
  EXPECT_EQ(refs(study::PlanPassageDay(order, old, today, 10, 7)),
            (std::vector<std::string>{Ref(1), Ref(2), Ref(5)}));
  EXPECT_EQ(refs(study::PlanPassageDay(order, old, today, 0, 7)),
            (std::vector<std::string>{Ref(1), Ref(2)}));
  // A light day asks a card in the last third of a long interval early,
  // with a cap only.
  study::Schedule light;
  light.Apply("P.PAK", Ref(1), study::Way::ReferenceToVerse, today - 20, G::Good);
  const long again = light.Find("P.PAK", Ref(1), study::Way::ReferenceToVerse)->dueDay;
  light.Apply("P.PAK", Ref(1), study::Way::ReferenceToVerse, again, G::Good);
  const study::CardState* one = light.Find("P.PAK", Ref(1), study::Way::ReferenceToVerse);
  ASSERT_GE(one->dueDay - one->lastDay, 4);
  EXPECT_EQ(refs(study::PlanPassageDay(order, light, one->dueDay - 1, 10, 5)),
            (std::vector<std::string>{Ref(1), Ref(2)}));
  EXPECT_EQ(refs(study::PlanPassageDay(order, light, one->dueDay - 1, 1, 0)),
            (std::vector<std::string>{Ref(2)}));
  // A backlog after days away: eight verses of long intervals, all due,
  // are asked two a day (a week to drain), though on average the schedule
  // asks less than one of them a day.
  study::Schedule away;
  for (int v = 1; v <= 8; ++v)
    for (int k = 0; k < 3; ++k) {
      const study::CardState* was = away.Find("P.PAK", Ref(v), study::Way::ReferenceToVerse);
      away.Apply("P.PAK", Ref(v), study::Way::ReferenceToVerse, was ? was->dueDay : today - 400,
                 G::Good);
    }
  const study::CardState* eight = away.Find("P.PAK", Ref(8), study::Way::ReferenceToVerse);
  ASSERT_GE(eight->dueDay - eight->lastDay, 9);
  ASSERT_LE(eight->dueDay, today);
  EXPECT_EQ(refs(study::PlanPassageDay(order, away, today, 10, 5)),
            (std::vector<std::string>{Ref(1), Ref(2)}));
  // A verse never graded waits for the one before it.
  study::Schedule gap;
  gap.Apply("P.PAK", Ref(1), study::Way::ReferenceToVerse, today, G::Good);
  gap.Apply("P.PAK", Ref(3), study::Way::ReferenceToVerse, today, G::Good);
  EXPECT_EQ(refs(study::PlanPassageDay(order, gap, today, 10, 0)),
            (std::vector<std::string>{Ref(2), Ref(4), Ref(5), Ref(6), Ref(7), Ref(8)}));
  // Context: the verses before, nearest last, none across passages.
  auto two = study::CardsOfPak("Q.PAK", PassagePak(2));
  order.insert(order.end(), two.begin(), two.begin() + 2);
  auto context = study::ContextOf(order, order[8], 2);
  EXPECT_TRUE(context.empty());
  context = study::ContextOf(order, order[3], 2);
  ASSERT_EQ(context.size(), 2U);
  EXPECT_EQ(context[0]->reference, Ref(2));
  EXPECT_EQ(context[1]->reference, Ref(3));
}

TEST(PassageArgs, TakenOutOfTheStudyArguments) {
  struct Case {
    std::vector<std::string> args, left;
    int context, perDay;
    const char* bad;
  };
  for (const auto& c : std::vector<Case>{
           {{"--passage", "A.PAK"}, {"A.PAK"}, 2, 0, ""},
           {{"--passage", "--context", "3", "--per-day=6", "--new", "2"}, {}, 3, 6, ""},
           {{"--passage", "--context=0"}, {}, 0, 0, ""},
           {{"--passage", "--context", "4"}, {}, 0, 0, "0 to 3"},
           {{"--passage", "--per-day", "0"}, {}, 0, 0, "from 1"},
           {{"--passage", "--per-day"}, {}, 0, 0, "needs a value"},
           {{"--context", "1"}, {}, 0, 0, "is for --passage"},
           {{"--", "--passage"}, {"--passage"}, 2, 0, ""},
       }) {
    RecallOptions r;
    auto args = console::ParseOptions(StudyOptions, c.args);
    auto read = args.and_then([&](const console::Args& a) { return ReadPassageOptions(a, r); });
    const std::string bad = read ? "" : read.error().what;
    EXPECT_NE(bad.find(c.bad), std::string::npos) << c.args[0] << " " << bad;
    if (*c.bad) continue;
    EXPECT_EQ(args->positional, c.left);
    EXPECT_EQ(r.context, c.context);
    EXPECT_EQ(r.perDay, c.perDay);
  }
  auto args = console::ParseOptions(StudyOptions, {"--passage", "--in-order"});
  ASSERT_TRUE(args);
  RecallOptions r;
  EXPECT_TRUE(ReadRecallOptions(*args, r));
  auto both = ReadPassageOptions(*args, r);
  ASSERT_FALSE(both);
  EXPECT_NE(both.error().what.find("cannot be used together"), std::string::npos);
}

}  // namespace
}  // namespace kestrane::recall
