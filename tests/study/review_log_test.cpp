// REVIEW.DAT: its lines, appending, taking back, and reading a log that a
// kill or a second session left.
#include "study/review_log.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "study/schedule.hpp"
#include "testkit.hpp"

namespace kestrane::study {
namespace {

using testkit::TempDir;

ReviewLine Line(std::string reference, fsrs::Grade g = fsrs::Grade::Good, long seconds = 7) {
  ReviewLine l;
  l.when.tm_year = 126;
  l.when.tm_mon = 11;
  l.when.tm_mday = 24;
  l.when.tm_hour = 9;
  l.when.tm_min = 5;
  l.when.tm_sec = 3;
  l.pak = "WORD.PAK";
  l.reference = std::move(reference);
  l.way = Way::VerseToReference;
  l.grade = g;
  l.seconds = seconds;
  return l;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  ForEachLogLine(path, [&](std::string_view l) { out.emplace_back(l); });
  return out;
}

TEST(ReviewLog, LineFormatAndItsReading) {
  EXPECT_EQ(FormatReviewLine(Line("JOHN 3:16")),
            "\"2026-12-24\",\"09:05:03\",\"WORD.PAK\",\"JOHN 3:16\",\"V--R\",\"good\",7\r\n");
  // A quote and a comma in a reference survive; CP437 graphics are UTF-8.
  for (std::string ref : {"A \"B\", C", "", "§ 1,2 ☺"}) {
    auto l = Line(ref, fsrs::Grade::Hard, 123);
    auto text = FormatReviewLine(l);
    auto back = ParseReviewLine(std::string_view(text).substr(0, text.size() - 2));
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->reference, ref);
    EXPECT_EQ(back->grade, fsrs::Grade::Hard);
    EXPECT_EQ(back->seconds, 123);
    EXPECT_EQ(FormatReviewLine(*back), text);
  }
  const std::string whole =
      "\"2026-12-24\",\"09:05:03\",\"WORD.PAK\",\"JOHN 3:16\",\"V--R\",\"good\",7";
  EXPECT_TRUE(ParseReviewLine(whole));
  EXPECT_TRUE(ParseReviewLine(whole + "\r"));
  // Every cut of a line is refused, and so is every cut closed as a writer
  // closes one (a tab).
  for (std::size_t n = 1; n < whole.size(); ++n) {
    EXPECT_FALSE(ParseReviewLine(whole.substr(0, n) + "\t")) << n;
    if (n < whole.size() - 1) {
      EXPECT_FALSE(ParseReviewLine(whole.substr(0, n))) << n;
    }
  }
  for (std::string bad : {"\"2026-13-24\",\"09:05:03\",\"W.PAK\",\"R\",\"V--R\",\"good\",7",
                          "\"2026-12-24\",\"09:05:03\",\"W.PAK\",\"R\",\"V-R\",\"good\",7",
                          "\"2026-12-24\",\"09:05:03\",\"W.PAK\",\"R\",\"V--R\",\"fine\",7",
                          "\"2026-12-24\",\"09:05:03\",\"W.PAK\",\"R\",\"V--R\",\"good\",7,8",
                          "\"2026-12-24\",\"09:05:03\",\"W.PAK\",\"R\",\"V--R\",\"good\",-7"})
    EXPECT_FALSE(ParseReviewLine(bad)) << bad;
}

TEST(ReviewLog, DaysOfTheCalendar) {
  EXPECT_EQ(DayNumber(1970, 1, 1), 0);
  EXPECT_EQ(DayNumber(2000, 3, 1) - DayNumber(2000, 2, 28), 2);  // a leap year
  EXPECT_EQ(DayNumber(2100, 3, 1) - DayNumber(2100, 2, 28), 1);
  for (long d : {-1L, 0L, 11000L, 20811L, 60000L}) EXPECT_EQ(DayNumber(DateOfDay(d)), d);
  EXPECT_EQ(DateOfDay(DayNumber(2026, 12, 24)).tm_wday, 4);  // a Thursday
}

TEST(ReviewLog, AppendTakeBackAndACutLastLine) {
  TempDir dir;
  const std::string path = dir.Path(ReviewLogName);
  EXPECT_TRUE(Lines(path).empty());  // a missing log has no lines
  Appended first = AppendReview(path, Line("A"));
  EXPECT_EQ(first.offset, 0u);
  const std::string afterFirst = dir.Read(ReviewLogName);

  // A kill left half a line: it is skipped, and the next line starts fresh.
  dir.Write(ReviewLogName, afterFirst + "\"2026-12-24\",\"09:0");
  EXPECT_EQ(Lines(path).size(), 1u);
  const std::string cut = dir.Read(ReviewLogName);
  Appended second = AppendReview(path, Line("B"));
  EXPECT_EQ(second.offset, cut.size());
  EXPECT_EQ(second.bytes.substr(0, 3), "\t\r\n");
  auto lines = Lines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(ParseReviewLine(lines[0]));
  EXPECT_FALSE(ParseReviewLine(lines[1]));
  EXPECT_EQ(ParseReviewLine(lines[2])->reference, "B");

  // Taking it back restores the file byte for byte, cut line and all.
  EXPECT_TRUE(TakeBackReview(path, second));
  EXPECT_EQ(dir.Read(ReviewLogName), cut);
  // Not twice, and not once another line follows.
  EXPECT_FALSE(TakeBackReview(path, second));
  dir.Write(ReviewLogName, afterFirst);
  Appended third = AppendReview(path, Line("C"));
  AppendReview(path, Line("D"));
  EXPECT_FALSE(TakeBackReview(path, third));
  EXPECT_EQ(Lines(path).size(), 3u);
}

// Processes appending at once: every line is there, whole.
TEST(ReviewLog, WritersAtOnceKeepEveryLine) {
  TempDir dir;
  const std::string path = dir.Path(ReviewLogName);
  constexpr int Writers = 4, Each = 200;
  std::vector<pid_t> kids;
  for (int w = 0; w < Writers; ++w) {
    pid_t pid = ::fork();
    if (pid == 0) {
      for (int i = 0; i < Each; ++i)
        AppendReview(path, Line("W" + std::to_string(w) + "-" + std::to_string(i)));
      ::_exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t k : kids) {
    int status = 0;
    ::waitpid(k, &status, 0);
    EXPECT_EQ(status, 0);
  }
  std::set<std::string> refs;
  for (const auto& l : Lines(path)) {
    auto r = ParseReviewLine(l);
    ASSERT_TRUE(r) << l;
    refs.insert(r->reference);
  }
  EXPECT_EQ(refs.size(), static_cast<std::size_t>(Writers * Each));
}

// A log long enough to be replayed by several threads gives what replaying
// it line by line gives, damaged and cut lines skipped the same way.
TEST(ReviewLog, ALongLogReplaysAsLineByLine) {
  TempDir dir;
  const std::string path = dir.Path(ReviewLogName);
  std::mt19937 rng(11);
  std::string log;
  ReviewLine l = Line("");
  long day = DayNumber(2024, 1, 1);
  while (log.size() < (9u << 20)) {
    if (rng() % 50 == 0) ++day;
    std::tm t = DateOfDay(day);
    l.when.tm_year = t.tm_year, l.when.tm_mon = t.tm_mon, l.when.tm_mday = t.tm_mday;
    l.pak = rng() % 3 ? "WORD.PAK" : "PSALM, 23.PAK";
    l.reference = "R \"" + std::to_string(rng() % 400) + "\", x";
    l.way = rng() % 2 ? Way::ReferenceToVerse : Way::VerseToReference;
    l.grade = static_cast<fsrs::Grade>(1 + rng() % 4);
    log += FormatReviewLine(l);
    if (rng() % 1000 == 0) log += "\"2024-01-0\t\r\n";  // a cut line, closed
  }
  log += "\"2026-01-01\",\"10:0";  // and one a kill left at the end
  dir.Write(ReviewLogName, log);

  ReplayCounts counts;
  Schedule threaded = ReplayLog(path, {}, &counts);
  Schedule single;
  std::size_t lines = 0, damaged = 0;
  ForEachLogLine(path, [&](std::string_view text) {
    ++lines;
    if (auto r = ParseReviewLine(text))
      single.Apply(*r);
    else
      ++damaged;
  });
  EXPECT_EQ(counts.lines, lines);
  EXPECT_EQ(counts.damaged, damaged);
  EXPECT_GT(damaged, 0u);
  ASSERT_EQ(threaded.CardCount(), single.CardCount());
  EXPECT_EQ(threaded.CardCount(), 2u * 2u * 400u);
  for (std::string pak : {"WORD.PAK", "PSALM, 23.PAK"})
    for (int r = 0; r < 400; ++r)
      for (Way w : {Way::ReferenceToVerse, Way::VerseToReference}) {
        std::string ref = "R \"" + std::to_string(r) + "\", x";
        const CardState* a = threaded.Find(pak, ref, w);
        const CardState* b = single.Find(pak, ref, w);
        ASSERT_TRUE(a && b) << pak << ref;
        EXPECT_EQ(a->dueDay, b->dueDay);
        EXPECT_EQ(a->memory.stability, b->memory.stability);
        EXPECT_EQ(a->reviews, b->reviews);
        EXPECT_EQ(a->firstDay, b->firstDay);
      }
  for (long d = DayNumber(2024, 1, 1); d <= day; ++d) EXPECT_EQ(threaded.NewOn(d), single.NewOn(d));
}

}  // namespace
}  // namespace kestrane::study

namespace kestrane::study {
namespace {

// The grades of `path` replayed line by line, as a single thread reads them.
struct LineByLine {
  Schedule schedule;
  ReplayCounts counts;
  std::set<std::pair<std::string, std::string>> verses;  // PAK, reference
};
LineByLine ReplayLineByLine(const std::string& path) {
  LineByLine out;
  ForEachLogLine(path, [&](std::string_view text) {
    ++out.counts.lines;
    if (auto r = ParseReviewLine(text)) {
      out.schedule.Apply(*r);
      out.verses.insert({r->pak, r->reference});
    } else {
      ++out.counts.damaged;
    }
  });
  return out;
}

void ExpectSameReplay(const LineByLine& want, const Schedule& got, const ReplayCounts& counts,
                      long firstDay, long lastDay) {
  EXPECT_EQ(counts.lines, want.counts.lines);
  EXPECT_EQ(counts.damaged, want.counts.damaged);
  ASSERT_EQ(got.CardCount(), want.schedule.CardCount());
  for (const auto& [pak, ref] : want.verses)
    for (Way w : {Way::ReferenceToVerse, Way::VerseToReference}) {
      const CardState* a = got.Find(pak, ref, w);
      const CardState* b = want.schedule.Find(pak, ref, w);
      ASSERT_EQ(a == nullptr, b == nullptr) << pak << " " << ref;
      if (!a) continue;
      EXPECT_EQ(a->dueDay, b->dueDay) << ref;
      EXPECT_EQ(a->memory.stability, b->memory.stability) << ref;
      EXPECT_EQ(a->memory.difficulty, b->memory.difficulty) << ref;
      EXPECT_EQ(a->reviews, b->reviews) << ref;
      EXPECT_EQ(a->lapses, b->lapses) << ref;
      EXPECT_EQ(a->firstDay, b->firstDay) << ref;
      EXPECT_EQ(a->lastDay, b->lastDay) << ref;
    }
  for (long d = firstDay; d <= lastDay; ++d) EXPECT_EQ(got.NewOn(d), want.schedule.NewOn(d));
}

// Split into blocks of every size from a byte up, the log replays as it does
// line by line: a block ending on a line end, in the middle of a CR LF, or
// inside a line longer than several blocks; a block holding no line start;
// lines with LF alone, damaged lines, blank lines, keys too long to be kept
// beside their grade, and a last line cut short or whole.
TEST(ReviewLog, AnySplitOfTheLogReplaysAsLineByLine) {
  TempDir dir;
  std::mt19937 rng(18);
  std::string log;
  const long first = DayNumber(2025, 3, 1);
  long day = first;
  ReviewLine l = Line("");
  const std::string longRef(150, 'L');
  for (int i = 0; i < 260; ++i) {
    if (rng() % 6 == 0) day += 1 + static_cast<long>(rng() % 9);
    std::tm t = DateOfDay(day);
    l.when.tm_year = t.tm_year, l.when.tm_mon = t.tm_mon, l.when.tm_mday = t.tm_mday;
    l.pak = rng() % 4 ? "A.PAK" : "PSALM, 23.PAK";
    int v = static_cast<int>(rng() % 12);
    l.reference = v == 0   ? longRef
                  : v == 1 ? "Q \"" + std::to_string(i % 3) + "\""
                           : "V " + std::to_string(v);
    l.way = rng() % 2 ? Way::ReferenceToVerse : Way::VerseToReference;
    l.grade = static_cast<fsrs::Grade>(1 + rng() % 4);
    std::string text = FormatReviewLine(l);
    if (rng() % 5 == 0) text.erase(text.size() - 2, 1);  // LF alone
    log += text;
    switch (rng() % 25) {
      case 0:
        log += "\n";
        break;
      case 1:
        log += "\"2025-03-0\t\r\n";  // a cut line, closed
        break;
      case 2:
        log += "\"2025-13-01\",\"09:00:00\",\"A.PAK\",\"V 1\",\"R--V\",\"good\",3\r\n";
        break;
      case 3:
        log += "\"2025-03-01\",\"09:0\"\",\"A.PAK\",\"V 1\",\"R--V\",\"good\",3\r\n";
        break;
    }
  }
  for (bool cut : {false, true}) {
    const std::string name = cut ? "CUT.DAT" : "WHOLE.DAT";
    dir.Write(name, cut ? log + "\"2026-01-01\",\"10:0" : log);
    const std::string path = dir.Path(name);
    const LineByLine want = ReplayLineByLine(path);
    ASSERT_GT(want.counts.damaged, 0u);
    for (std::size_t threads : {2u, 3u, 7u})
      for (std::uint64_t blockBytes :
           {1u, 2u, 3u, 40u, 69u, 70u, 71u, 97u, 256u, 4096u, 1u << 20}) {
        SCOPED_TRACE(name + ", " + std::to_string(threads) + " threads, blocks of " +
                     std::to_string(blockBytes));
        ReplaySplit split{threads, blockBytes};
        ReplayCounts counts;
        Schedule got = ReplayLog(path, {}, &counts, &split);
        ExpectSameReplay(want, got, counts, first, day);
      }
  }
}

}  // namespace
}  // namespace kestrane::study
