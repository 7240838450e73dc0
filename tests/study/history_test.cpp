// REVIEW.DAT as several devices' history: stamped lines, their merged
// order, undo and rename lines, the device id.
#include "study/history.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "study/schedule.hpp"
#include "study/snapshot.hpp"
#include "testkit.hpp"

namespace kestrane::study {
namespace {

using testkit::TempDir;

ReviewLine Grade(std::string reference, Way way, int day, int second, fsrs::Grade g) {
  ReviewLine l;
  l.when = DateOfDay(DayNumber(2026, 12, 1) + day);
  l.when.tm_hour = 9;
  l.when.tm_sec = second;
  l.pak = "WORD.PAK";
  l.reference = std::move(reference);
  l.way = way;
  l.grade = g;
  l.seconds = 5;
  return l;
}

// Every card's state as one text, for comparing schedules.
std::string StateOf(const Schedule& s, const std::vector<std::string>& refs) {
  std::string out;
  for (const auto& r : refs)
    for (Way w : {Way::ReferenceToVerse, Way::VerseToReference}) {
      const CardState* c = s.Find("WORD.PAK", r, w);
      out += r + (w == Way::ReferenceToVerse ? " R " : " V ");
      if (!c) {
        out += "new\n";
        continue;
      }
      out += std::to_string(c->dueDay) + " " + std::to_string(c->reviews) + " " +
             std::to_string(c->lapses) + " " + std::to_string(c->memory.stability) + "\n";
    }
  return out;
}

const std::time_t Base = 1796000000;

// Two devices grading the same verses, both ways, some in the same second:
// the log replays to one schedule whatever order its lines lie in, a line
// repeated counts once, and the sibling rule sees the merged order.
TEST(History, AnyOrderOfTheLinesReplaysToOneSchedule) {
  std::vector<std::string> lines;
  std::mt19937 rng(3);
  const char* devices[] = {"AAAAAAAAAA", "BBBBBBBBBB"};
  std::uint64_t seq[2] = {1, 1};
  for (int day = 0; day < 60; ++day)
    for (int d = 0; d < 2; ++d) {
      if (rng() % 3 == 0) continue;
      for (const char* ref : {"JOHN 3:16", "PS 23:1"}) {
        Way way = rng() % 2 ? Way::ReferenceToVerse : Way::VerseToReference;
        auto g = static_cast<fsrs::Grade>(1 + rng() % 4);
        lines.push_back(history::StampedLine(Grade(ref, way, day, 0, g), Base + day * 86400,
                                             devices[d], seq[d]++));
      }
    }
  TempDir dir;
  const std::string log = dir.Path(ReviewLogName);
  std::string expected;
  for (int round = 0; round < 6; ++round) {
    std::vector<std::string> shuffled = lines;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    if (round % 2) shuffled.push_back(shuffled[rng() % shuffled.size()]);  // a copy twice
    std::string text;
    for (const auto& l : shuffled) text += l;
    dir.Write(ReviewLogName, text);
    ReplayCounts counts;
    std::string got = StateOf(ReplayLog(log, {}, &counts), {"JOHN 3:16", "PS 23:1"});
    EXPECT_EQ(counts.damaged, 0u);
    if (round == 0)
      expected = got;
    else
      EXPECT_EQ(got, expected) << "round " << round;
  }
  EXPECT_NE(expected.find("JOHN 3:16 R "), std::string::npos);
}

// Lines as every earlier version wrote them replay as they always did, with
// or without a device id beside them, and next to stamped ones.
TEST(History, LinesOfTheFirstKindReadAsTheyAre) {
  TempDir dir;
  const std::string log = dir.Path(ReviewLogName);
  std::string text;
  std::mt19937 rng(9);
  for (int i = 0; i < 200; ++i) {
    auto g = static_cast<fsrs::Grade>(1 + rng() % 4);
    Way way = rng() % 2 ? Way::ReferenceToVerse : Way::VerseToReference;
    text += FormatReviewLine(Grade(rng() % 2 ? "A 1:1" : "B 2:2", way, i / 3, 0, g));
  }
  dir.Write(ReviewLogName, text);
  ASSERT_FALSE(history::UsesMergedOrder(log));
  const std::string plain = StateOf(ReplayLog(log), {"A 1:1", "B 2:2"});
  EXPECT_EQ(StateOf(history::ReplayMerged(log, {}, nullptr), {"A 1:1", "B 2:2"}), plain);
  history::DeviceId(dir.path, true);
  ASSERT_TRUE(history::UsesMergedOrder(log));
  EXPECT_EQ(StateOf(ReplayLog(log), {"A 1:1", "B 2:2"}), plain);
  EXPECT_EQ(dir.Read(ReviewLogName), text) << "nothing is rewritten";
}

// Kinds this version does not know are passed over, not counted damaged;
// a cut or garbled line is.
TEST(History, UnknownKindsArePassedOver) {
  TempDir dir;
  const std::string log = dir.Path(ReviewLogName);
  std::string text =
      history::StampedLine(Grade("A 1:1", Way::ReferenceToVerse, 0, 0, fsrs::Grade::Good), Base,
                           "AAAAAAAAAA", 1) +
      "\"parameters\",\"2026-12-01T09:00:00Z\",\"AAAAAAAAAA\",2,0.4,1.2,\"x\"\r\n" +
      "\"2026-12-01\",\"09:00:00\",\"WORD.PAK\",\"A 1:1\",\"R--V\",\"good\",5,\"2026-12-0\r\n" +
      "\"undo\",\"2026-12-01T09:00:00Z\",\"AAAAAAAAAA\",3\r\n" +
      "FSRS6,2026-12-25T06:20:53Z,0.9,0.212;1.2931,optimize\r\n";
  dir.Write(ReviewLogName, text);
  ReplayCounts counts;
  Schedule s = ReplayLog(log, {}, &counts);
  EXPECT_EQ(counts.lines, 5u);
  EXPECT_EQ(counts.damaged, 1u);
  ASSERT_NE(s.Find("WORD.PAK", "A 1:1", Way::ReferenceToVerse), nullptr);
  EXPECT_EQ(s.Find("WORD.PAK", "A 1:1", Way::ReferenceToVerse)->reviews, 1);
  EXPECT_EQ(history::ParseEntry("\"parameters\",\"2026-12-01T09:00:00Z\",\"AAAAAAAAAA\",2,1").kind,
            history::Entry::Other);
}

// A grade appended gets the device and the next sequence; taken back, it
// is cut while it was never carried away, and undone by a line after.
TEST(History, UndoCutsUntilTheLineWasCarriedThenAppendsAnUndo) {
  TempDir dir;
  const std::string log = dir.Path(ReviewLogName);
  auto first =
      history::AppendGrade(log, Grade("A 1:1", Way::ReferenceToVerse, 0, 1, fsrs::Grade::Good));
  auto second =
      history::AppendGrade(log, Grade("A 1:1", Way::VerseToReference, 0, 2, fsrs::Grade::Easy));
  EXPECT_EQ(first.device, second.device);
  EXPECT_EQ(second.sequence, first.sequence + 1);
  EXPECT_EQ(history::DeviceId(dir.path, false), first.device);
  const std::string before = dir.Read(ReviewLogName);
  ASSERT_TRUE(history::TakeBackGrade(log, second));
  EXPECT_EQ(dir.Read(ReviewLogName), before.substr(0, second.appended.offset));

  // Now carried away: the grade stays a line and an undo line follows.
  auto third =
      history::AppendGrade(log, Grade("A 1:1", Way::VerseToReference, 0, 3, fsrs::Grade::Hard));
  EXPECT_GT(third.sequence, first.sequence);
  dir.Write(history::SyncStateName,
            "\"export\",\"REVIEW.DAT\"," + std::to_string(third.appended.offset + 1) + ",1\r\n");
  ASSERT_TRUE(history::TakeBackGrade(log, third));
  const std::string after = dir.Read(ReviewLogName);
  EXPECT_EQ(after.find("\"undo\""), third.appended.offset + third.appended.bytes.size());
  Schedule s = ReplayLog(log);
  EXPECT_NE(s.Find("WORD.PAK", "A 1:1", Way::ReferenceToVerse), nullptr);
  EXPECT_EQ(s.Find("WORD.PAK", "A 1:1", Way::VerseToReference), nullptr) << after;
  // A later grade after the undo line continues the sequence.
  auto fourth =
      history::AppendGrade(log, Grade("B 1:1", Way::VerseToReference, 0, 4, fsrs::Grade::Hard));
  EXPECT_EQ(fourth.sequence, third.sequence + 2);
}

// A rename line moves the history: grades before and after it, under
// either name, count for the card as it is named now; a whole PAK renamed
// takes its cards along.
TEST(History, RenamesCarryTheHistory) {
  TempDir dir;
  const std::string log = dir.Path(ReviewLogName);
  const char* dev = "AAAAAAAAAA";
  std::string text =
      FormatReviewLine(Grade("JN 3:16", Way::ReferenceToVerse, 0, 0, fsrs::Grade::Good)) +
      history::StampedLine(Grade("JN 3:16", Way::ReferenceToVerse, 5, 0, fsrs::Grade::Good),
                           Base + 5 * 86400, dev, 1) +
      history::RenameLine(Base + 6 * 86400, dev, 2, "WORD.PAK", "JN 3:16", "WORD.PAK",
                          "JOHN 3:16") +
      history::StampedLine(Grade("JOHN 3:16", Way::ReferenceToVerse, 20, 0, fsrs::Grade::Good),
                           Base + 20 * 86400, dev, 3) +
      history::RenameLine(Base + 21 * 86400, dev, 4, "WORD.PAK", "", "GOSPEL.PAK", "");
  dir.Write(ReviewLogName, text);
  Schedule s = ReplayLog(log);
  EXPECT_EQ(s.Find("WORD.PAK", "JN 3:16", Way::ReferenceToVerse), nullptr);
  EXPECT_EQ(s.Find("WORD.PAK", "JOHN 3:16", Way::ReferenceToVerse), nullptr);
  const CardState* c = s.Find("GOSPEL.PAK", "JOHN 3:16", Way::ReferenceToVerse);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->reviews, 3);
}

TEST(History, InstantsInUtcOrWithAnOffset) {
  EXPECT_EQ(history::InstantText(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(history::ParseInstant("2026-12-24T08:15:02Z"),
            history::ParseInstant("2026-12-24T09:15:02+01:00"));
  EXPECT_EQ(history::ParseInstant("2026-12-24T03:15:02-05:00"),
            history::ParseInstant("2026-12-24T08:15:02Z"));
  for (const char* bad : {"2026-12-24T08:15:02", "2026-13-24T08:15:02Z", "2026-12-24 08:15:02Z",
                          "2026-12-24T08:15:02+1:00"})
    EXPECT_FALSE(history::ParseInstant(bad)) << bad;
  EXPECT_EQ(*history::ParseInstant(history::InstantText(Base)), Base);
}

// A log already in the merged order (one device appending; stamped lines
// after older unstamped ones) is replayed in the file's order, by one
// thread or several, and through the snapshot; any other is sorted. Either
// way, and whatever the snapshot's prefix holds, the schedule is the
// merged replay's.
TEST(History, TheFileOrderIsTakenWhereverItIsTheMergedOrder) {
  const char* const A = "AAAAAAAAAA";
  const char* const B = "BBBBBBBBBB";
  // `n` grades of one device from `day`, an hour apart.
  auto grades = [](const char* device, int day, int n, std::uint64_t seq) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      const char* ref = i % 3 ? "JOHN 3:16" : "PS 23:1";
      auto g = static_cast<fsrs::Grade>(1 + (i * 7 + day) % 4);
      Way way = i % 2 ? Way::ReferenceToVerse : Way::VerseToReference;
      ReviewLine l = Grade(ref, way, day + i / 8, i % 60, g);
      out.push_back(device ? history::StampedLine(l, Base + (day + i / 8) * 86400 + i * 3600,
                                                  device, seq + static_cast<std::uint64_t>(i))
                           : FormatReviewLine(l));
    }
    return out;
  };
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::string text;
    for (const auto& p : parts)
      for (const auto& l : p) text += l;
    return text;
  };
  const auto old = grades(nullptr, 0, 40, 0);
  const auto a1 = grades(A, 10, 40, 1), a2 = grades(A, 20, 40, 41);
  const auto b1 = grades(B, 10, 40, 1), b2 = grades(B, 20, 40, 41);
  struct Case {
    const char* name;
    std::string log;
    bool inOrder;
  };
  const std::string words =
      "\"2026-12-20\",\"09:00:00\",\"WORD.PAK\",\"PS 23:1\",\"R--V\",\"words\"\r\n";
  for (const Case& c : {
           Case{"one device", join({a1, a2}), true},
           Case{"stamped after unstamped, a words and a parameters line",
                join({old, a1, {words, "FSRS6,0.9,1,2\r\n"}, a2}), true},
           Case{"a partner's later lines after ours", join({a1, b2}), true},
           Case{"a partner's earlier lines after ours", join({a2, b1}), false},
           Case{"two devices' lines of the same days, one after the other", join({a1, b1}), false},
           Case{"an unstamped line after stamped ones", join({a1, old}), false},
           Case{"a line twice", join({a1, {a1.back()}}), false},
           Case{"an undo", join({a1, {history::UndoLine(Base + 90 * 86400, A, 99, A, 3)}}), false},
       }) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string log = dir.Path(ReviewLogName);
    dir.Write(ReviewLogName, c.log);
    ReplayCounts merged;
    const std::string want =
        StateOf(history::ReplayMerged(log, {}, &merged), {"JOHN 3:16", "PS 23:1"});
    for (ReplaySplit split : {ReplaySplit{1, 64 << 10}, ReplaySplit{4, 256}}) {
      {
        OpenLog open(log);
        Schedule s;
        ReplayCounts c2;
        ReplayRange(open.fd, log, 0, open.size, s, c2, &split);
        // (an undo or a rename is not a grade: the file's order cannot take it)
        EXPECT_EQ(c2.order.inOrder && c2.damaged == 0, c.inOrder) << split.threads << " threads";
      }
      ReplayCounts counts;
      EXPECT_EQ(StateOf(ReplayLog(log, {}, &counts, &split), {"JOHN 3:16", "PS 23:1"}), want);
      EXPECT_EQ(counts.lines, merged.lines);
      EXPECT_EQ(counts.damaged, merged.damaged);
    }
    // Through a snapshot of each line's prefix, the rest after it.
    LoadOptions always;
    always.snapshotFrom = 0;
    for (std::size_t cut = 0; cut < c.log.size(); cut = c.log.find('\n', cut) + 1) {
      dir.Write(ReviewLogName, c.log.substr(0, cut));
      LoadSchedule(log, {}, nullptr, always);
      dir.Write(ReviewLogName, c.log);
      ReplayCounts counts;
      ASSERT_EQ(StateOf(LoadSchedule(log, {}, &counts, always), {"JOHN 3:16", "PS 23:1"}), want)
          << "snapshot of " << cut << " bytes";
      EXPECT_EQ(counts.damaged, merged.damaged);
    }
  }
}

// Programs making the id at once all get the one that won.
TEST(History, OneDeviceIdPerDirectory) {
  TempDir dir;
  EXPECT_EQ(history::DeviceId(dir.path, false), "");
  std::vector<std::string> ids(8);
  std::vector<std::thread> threads;
  for (auto& id : ids) threads.emplace_back([&] { id = history::DeviceId(dir.path, true); });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(history::IsDeviceId(ids[0]));
  for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(history::DeviceId(dir.path, true), ids[0]);
  dir.Write(history::DeviceFileName, "not an id\r\n");
  EXPECT_THROW(history::DeviceId(dir.path, true), console::Failure);
}

}  // namespace
}  // namespace kestrane::study
