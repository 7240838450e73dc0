// kestrane study and kestrane due as the real binary runs them: killed at
// random moments, two sessions grading at once, a person's day in tmux, and
// the bare program never touching REVIEW.DAT.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kit/kill_moments.hpp"
#include "study/history.hpp"
#include "study/review_log.hpp"
#include "support.hpp"
#include "testkit.hpp"
#include "tmux.hpp"

namespace kestrane::scenarios {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kQuestion = "ANY KEY SHOWS THE ANSWER";
constexpr std::string_view kAnswer = "1 - KNEW IT";

std::vector<std::string> StudyArgs(std::vector<std::string> more = {}) {
  std::vector<std::string> argv = {Binary(), "study", "--new", "100000"};
  argv.insert(argv.end(), more.begin(), more.end());
  return argv;
}

// "REF R--V grade" for a line as the test knows the grades it gave.
std::string Grade(const std::string& ref, bool rv, char key) {
  static const std::map<char, std::string> names = {
      {'1', "good"}, {'2', "again"}, {'3', "hard"}, {'4', "easy"}};
  return ref + (rv ? " R--V " : " V--R ") + names.at(key);
}

// The log as such strings; an error naming it when a line is not whole.
std::vector<std::string> Grades(const std::string& path, std::string& wrong) {
  std::vector<std::string> out;
  std::string log = ReadFile(path);
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) {
      wrong = "a cut last line: " + log.substr(at);
      return out;
    }
    const std::string_view text = std::string_view(log).substr(at, end - at);
    auto line = study::history::ParseGradeLine(text);
    if (!line && study::history::ParseEntry(text).kind == study::history::Entry::Undo) {
      at = end + 2;  // an undo: the grade it names stays a line of the log
      continue;
    }
    if (!line) {
      wrong = "not a whole line: " + log.substr(at, end - at);
      return out;
    }
    out.push_back(line->reference + " " + std::string(study::WayText(line->way)) + " " +
                  std::string(study::GradeText(line->grade)));
    at = end + 2;
  }
  return out;
}

// Grades the cards shown until `count` are graded (or the session has
// none left), noting each grade as pending until the next screen shows.
struct Grader {
  std::vector<std::string>& confirmed;
  std::optional<std::string>& pending;
  std::mt19937& rng;

  void operator()(PtyProgram& p, int count) {
    for (int i = 0; i < count; ++i) {
      Until(p, kQuestion);
      p.Send(" ");
      Until(p, kAnswer);
      p.Settle();
      std::string ref = Trim(p.screen().Text(7, 36, 15));
      bool rv = p.screen().Text(4, 4, 18) == "REFERENCE to VERSE";
      char key = "1112234"[rng() % 7];
      pending = Grade(ref, rv, key);
      p.Send(std::string(1, key));
      // The next card's question (or the last-card box) is on the screen:
      // the grade must be on disk now.
      if (!p.WaitFor([](const Vt& s) {
            return !s.Has(kAnswer) && (s.Has(kQuestion) || s.Has("last card"));
          }))
        throw std::runtime_error("no next card after a grade:\n" + p.screen().Dump());
      confirmed.push_back(*pending);
      pending.reset();
    }
  }
};

TEST(StudyKill, SigkillAtRandomMomentsKeepsEveryGradeShown) {
  constexpr int Kills = 300;
  constexpr auto Budget = std::chrono::seconds(30);
  testkit::TempDir d;
  d.Write("STUDY.PAK", PakOf(NumberedCards(500, "S")));
  const std::string log = d.Path(study::ReviewLogName);
  std::mt19937 rng(20261224);
  std::vector<std::string> confirmed;
  std::optional<std::string> pending;

  auto check = [&](const std::string& when) {
    std::string wrong;
    auto lines = Grades(log, wrong);
    ASSERT_EQ(wrong, "") << when;
    ASSERT_GE(lines.size(), confirmed.size()) << when << ": a grade shown as kept is missing";
    ASSERT_LE(lines.size(), confirmed.size() + (pending ? 1 : 0)) << when;
    for (std::size_t i = 0; i < confirmed.size(); ++i) ASSERT_EQ(lines[i], confirmed[i]) << when;
    if (lines.size() > confirmed.size()) {
      ASSERT_EQ(lines.back(), *pending) << when;
      confirmed.push_back(*pending);
    }
    pending.reset();
  };

  // One session of five grades first: how long the moments to choose from last.
  auto begin = Clock::now();
  {
    PtyProgram p(Launch{d.path, StudyArgs(), {}, {}});
    Grader{confirmed, pending, rng}(p, 5);
    p.Send(keys::Esc);
    Until(p, "Press any key to end");
    p.Send(" ");
    ASSERT_TRUE(p.WaitExit());
  }
  const auto length = Clock::now() - begin;
  check("the first session");
  ASSERT_EQ(confirmed.size(), 5u);

  testkit::KillMoments moments(length, Kills, Budget, rng);
  while (moments.AnotherRun()) {
    const int run = moments.Runs();
    {
      PtyProgram p(Launch{d.path, StudyArgs(), {}, {}});
      p.KillAt(moments.Next());
      try {
        Grader{confirmed, pending, rng}(p, 5);
        p.Send(keys::Esc);
        Until(p, "Press any key to end");
        p.Send(" ");
        ASSERT_TRUE(p.WaitExit()) << "run " << run;
      } catch (const Killed&) {
        moments.Struck();
      }
    }
    check("after run " + std::to_string(run));
  }
  const int kills = moments.Kills();
  std::cout << "study kills " << kills << " in " << moments.Runs() << " runs, " << moments.Seconds()
            << " s, " << confirmed.size() << " grades kept\n";
  EXPECT_GE(kills, 20);
  ::testing::Test::RecordProperty("kills", kills);
}

// Two sessions in one directory grading by turns: every grade of both is
// there, whole, and undo in one never takes away the other's line.
TEST(StudyKill, TwoSessionsAtOnceLoseNothing) {
  testkit::TempDir d;
  d.Write("STUDY.PAK", PakOf(NumberedCards(40, "S")));
  std::mt19937 rng(5);
  std::vector<std::string> confirmed;
  std::optional<std::string> pending;
  PtyProgram a(Launch{d.path, StudyArgs(), {}, {}});
  PtyProgram b(Launch{d.path, StudyArgs(), {}, {}});
  Grader ga{confirmed, pending, rng}, gb{confirmed, pending, rng};
  for (int i = 0; i < 15; ++i) {
    ga(a, 1);
    gb(b, 1);
  }
  // A's last grade is no longer the log's last line: it is taken back by
  // a line of its own, and replay leaves it out.
  const std::string undone = confirmed[confirmed.size() - 2];
  Until(a, kQuestion);
  a.Send("u");
  Until(a, "THE LAST GRADE WAS TAKEN BACK");
  for (PtyProgram* p : {&a, &b}) {
    p->Send(keys::Esc);
    Until(*p, "Press any key to end");
    p->Send(" ");
    ASSERT_TRUE(p->WaitExit());
  }
  std::string wrong;
  auto lines = Grades(d.Path(study::ReviewLogName), wrong);
  ASSERT_EQ(wrong, "");
  EXPECT_EQ(lines, confirmed);
  EXPECT_EQ(lines.size(), 30u);
  std::size_t replayed = 0;
  study::history::ForEachMergedGrade(
      d.Path(study::ReviewLogName),
      [&](std::string_view, std::string_view, const study::ReviewFields&) { ++replayed; });
  EXPECT_EQ(replayed, 29u) << "the grade taken back: " << undone;
}

// The program without arguments, through a drill and out, never makes
// REVIEW.DAT.
TEST(StudyFiles, TheDrillProgramNeverWritesTheReviewLog) {
  testkit::TempDir d;
  d.Write("DRILL.PAK", PakOf(NumberedCards(2, "DRILL")));
  PtyProgram p(Launch{d.path, {}, {}, {}});
  Until(p, "Press Any Key to Continue");
  p.Send(" ");
  Until(p, "M A I N   M E N U");
  p.Send("1");
  Until(p, "name (i.e., WORD.PAK):");
  p.Send("DRILL.PAK\r");
  Until(p, "REFERENCE to VERSE");
  p.Send("1");
  for (int i = 0; i < 2; ++i) {
    Until(p, "PRESS ANY KEY TO CHECK YOUR ANSWER");
    p.Send(" ");
    Until(p, "3 - INSTANT review of verse");
    p.Send("1");
  }
  Until(p, "You have been quizzed with all verses/refs");
  p.Send(" ");
  Until(p, "M A I N   M E N U");
  p.Send("7");
  ASSERT_TRUE(p.WaitExit());
  EXPECT_TRUE(d.Exists("SCORE.DAT"));
  EXPECT_FALSE(d.Exists(study::ReviewLogName));
}

std::string Shell(const std::string& dir, const std::string& command) {
  return testkit::CommandOutput("cd " + ShellQuote(dir) + " && " + command +
                                " 2>&1; echo \"rc=$?\"");
}

// A person's day in a real terminal: `kestrane due`, a session of a few
// cards ended with Esc, and `kestrane due` again.
TEST(StudyJourney, DueStudyEscapeDue) {
  REQUIRE_TOOL_OR_SKIP("tmux");
  testkit::TempDir d;
  d.Write("WORD.PAK", PakOf(NumberedCards(4, "WORD")));
  d.Write("PSALM.PAK", PakOf(NumberedCards(12, "PSALM")));
  const std::string due = ShellQuote(Binary()) + " due";

  std::string before = Shell(d.path, due);
  EXPECT_NE(before.find("PSALM.PAK        0  24 (10)"), std::string::npos) << before;
  EXPECT_NE(before.find("WORD.PAK         0  8 (0)"), std::string::npos) << before;
  EXPECT_NE(before.find("0 cards due and 10 new to study today.\nrc=0"), std::string::npos)
      << before;

  TmuxPane t(d.path, {}, "\"$0\" study");
  std::vector<std::string> asked;
  for (int i = 0; i < 3; ++i) {
    t.Await(std::string(kQuestion));
    t.Keys("Space");
    t.Await(std::string(kAnswer));
    asked.push_back(Trim(t.Text(7, 36, 15)));
    t.Keys(i == 1 ? "2" : "1");
  }
  t.Await(std::string(kQuestion));
  EXPECT_EQ(t.Text(2, 1, 36), " DONE = 3    NEW = 3    MISSED = 1  ");
  t.Keys("Escape");
  t.Await("S T U D Y   E N D E D");
  EXPECT_NE(t.Screen().find("Reviewed ......... 3"), std::string::npos) << t.Screen();
  t.Keys("Space");
  EXPECT_EQ(t.AwaitExit(), "0");
  EXPECT_EQ(asked, (std::vector<std::string>{"PSALM 1", "PSALM 2", "PSALM 3"}));

  std::string after = Shell(d.path, due);
  // Seven new cards are left for today; nothing is due until tomorrow.
  EXPECT_NE(after.find("PSALM.PAK        0  21 (7)"), std::string::npos) << after;
  EXPECT_NE(after.find("0 cards due and 7 new to study today.\nrc=0"), std::string::npos) << after;
  std::string log = d.Read(study::ReviewLogName);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}

}  // namespace
}  // namespace kestrane::scenarios
