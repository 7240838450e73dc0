// The schedule kept beside REVIEW.DAT: whatever happened to the log or to
// the snapshot since it was made, loading gives what replaying the log
// whole gives.
#include "study/snapshot.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "testkit.hpp"

namespace kestrane::study {
namespace {

using testkit::TempDir;

// A log of `lines` grades over 40 verses in two PAKs, from 2025-01-01.
std::string Log(int lines, unsigned seed, long firstDay = DayNumber(2025, 1, 1)) {
  std::mt19937 rng(seed);
  std::string log;
  long day = firstDay;
  for (int i = 0; i < lines; ++i) {
    if (rng() % 20 == 0) ++day;
    ReviewLine l;
    std::tm t = DateOfDay(day);
    l.when.tm_year = t.tm_year, l.when.tm_mon = t.tm_mon, l.when.tm_mday = t.tm_mday;
    l.when.tm_hour = 9;
    l.pak = rng() % 2 ? "A.PAK" : "B.PAK";
    l.reference = "R " + std::to_string(rng() % 20);
    l.way = rng() % 2 ? Way::ReferenceToVerse : Way::VerseToReference;
    l.grade = static_cast<fsrs::Grade>(1 + rng() % 4);
    log += FormatReviewLine(l);
  }
  return log;
}

// `got` holds what replaying the log whole gives, for the PAKs given.
void ExpectAsReplayed(const std::string& path, const Schedule& got,
                      const std::set<std::string>& paks = {"A.PAK", "B.PAK"},
                      const fsrs::Parameters& p = {}) {
  Schedule want = ReplayLog(path, p);
  for (const auto& pak : paks)
    for (int r = 0; r < 20; ++r)
      for (Way w : {Way::ReferenceToVerse, Way::VerseToReference}) {
        const std::string ref = "R " + std::to_string(r);
        const CardState* a = got.Find(pak, ref, w);
        const CardState* b = want.Find(pak, ref, w);
        ASSERT_EQ(a == nullptr, b == nullptr) << pak << " " << ref;
        if (!a) continue;
        EXPECT_EQ(a->dueDay, b->dueDay) << pak << " " << ref;
        EXPECT_EQ(a->memory.stability, b->memory.stability) << pak << " " << ref;
        EXPECT_EQ(a->reviews, b->reviews) << pak << " " << ref;
        EXPECT_EQ(a->lastDay, b->lastDay) << pak << " " << ref;
      }
  for (long d = DayNumber(2025, 1, 1); d < DayNumber(2025, 6, 1); ++d)
    EXPECT_EQ(got.NewOn(d), want.NewOn(d)) << d;
}

LoadOptions Always() {
  LoadOptions o;
  o.snapshotFrom = 0;
  return o;
}

TEST(Snapshot, WhateverChangedSinceItWasMadeTheLoadIsTheWholeLogsReplay) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> change;
    bool rewritten;  // the snapshot was made anew (else found current and kept)
  };
  const std::string log = Log(600, 1);
  auto path = [](const TempDir& d) { return d.Path(ReviewLogName); };
  auto append = [&](const TempDir& d, const std::string& more) {
    std::ofstream(path(d), std::ios::binary | std::ios::app) << more;
  };
  for (const Case& c : {
           Case{"nothing", [](const TempDir&) {}, false},
           Case{"lines appended",
                [&](const TempDir& d) { append(d, Log(50, 2, DayNumber(2025, 3, 1))); }, true},
           Case{"a line cut short at the end",
                [&](const TempDir& d) { append(d, "\"2025-03-01\",\"09:0"); }, false},
           Case{"a byte of the prefix changed, the length the same",
                [&](const TempDir& d) {
                  std::string s = d.Read(ReviewLogName);
                  s[s.find("\"again\"") + 1] = 'x';  // that line is now damaged
                  d.Write(ReviewLogName, s);
                },
                true},
           Case{"the log cut back",
                [&](const TempDir& d) { d.Write(ReviewLogName, log.substr(0, log.size() / 2)); },
                true},
           Case{"the log cut back and written again to the same length",
                [&](const TempDir& d) {
                  std::string other = Log(600, 3);
                  other.resize(log.size(), '\n');
                  d.Write(ReviewLogName, other);
                },
                true},
           Case{"the snapshot damaged",
                [&](const TempDir& d) {
                  std::string s = d.Read(SnapshotName);
                  s[s.size() - 5] ^= 1;
                  d.Write(SnapshotName, s);
                },
                true},
           Case{"the snapshot cut short",
                [&](const TempDir& d) {
                  std::string s = d.Read(SnapshotName);
                  d.Write(SnapshotName, s.substr(0, s.size() / 2));
                },
                true},
           Case{"the snapshot a symbolic link to another",
                [&](const TempDir& d) {
                  std::filesystem::rename(d.Path(SnapshotName), d.Path("other"));
                  std::filesystem::create_symlink("other", d.Path(SnapshotName));
                },
                true},
       }) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write(ReviewLogName, log);
    ReplayCounts first;
    LoadSchedule(path(dir), {}, &first, Always());
    ASSERT_TRUE(dir.Exists(SnapshotName));
    c.change(dir);
    auto inode = [&] {
      struct stat st {};
      return ::lstat(dir.Path(SnapshotName).c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = inode();
    const std::string kept = dir.Exists(SnapshotName) ? dir.Read(SnapshotName) : "";
    ReplayCounts counts, whole;
    Schedule got = LoadSchedule(path(dir), {}, &counts, Always());
    if (c.rewritten) {
      EXPECT_NE(inode(), before);
    } else if (inode() != before) {
      // Only stamped anew (a slow run): the same schedule after the header.
      EXPECT_EQ(dir.Read(SnapshotName).substr(256), kept.substr(256));
    }
    ExpectAsReplayed(path(dir), got);
    ReplayLog(path(dir), {}, &whole);
    EXPECT_EQ(counts.lines, whole.lines);
    EXPECT_EQ(counts.damaged, whole.damaged);
    // Only the PAKs asked about, through the snapshot now current.
    const std::vector<std::string> one = {"B.PAK"};
    LoadOptions some = Always();
    some.paks = &one;
    ExpectAsReplayed(path(dir), LoadSchedule(path(dir), {}, nullptr, some), {"B.PAK"});
  }
}

TEST(Snapshot, OneMadeWithOtherParametersIsNotUsed) {
  TempDir dir;
  const std::string path = dir.Path(ReviewLogName);
  dir.Write(ReviewLogName, Log(400, 4));
  LoadSchedule(path, {}, nullptr, Always());
  fsrs::Parameters other;
  other.retention = 0.8;
  ExpectAsReplayed(path, LoadSchedule(path, other, nullptr, Always()), {"A.PAK", "B.PAK"}, other);
}

TEST(Snapshot, AShortLogKeepsNoneAndADirectoryThatCannotBeWrittenKeepsNone) {
  TempDir dir;
  const std::string path = dir.Path(ReviewLogName);
  dir.Write(ReviewLogName, Log(100, 5));
  ExpectAsReplayed(path, LoadSchedule(path, {}));  // under the default size
  EXPECT_FALSE(dir.Exists(SnapshotName));
  // A snapshot path that cannot be made (a directory holds its name).
  std::filesystem::create_directory(dir.Path(SnapshotName));
  ExpectAsReplayed(path, LoadSchedule(path, {}, nullptr, Always()));
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path(SnapshotName)));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                          std::filesystem::directory_iterator()),
            2);  // no temporary file left
}

// The parameters lines of a snapshot's prefix are taken from the snapshot
// while the log is unchanged; what is found is what reading the whole log
// finds, the newest by instant (the later line on a tie), the unsound
// counted.
TEST(Snapshot, TheParametersInUseAreTheWholeLogsThroughTheSnapshotToo) {
  TempDir dir;
  const std::string path = dir.Path(ReviewLogName);
  auto line = [](const char* instant, double retention) {
    ParametersLine l;
    l.instant = instant;
    l.parameters.retention = retention;
    l.source = "retention";
    return FormatParametersLine(l);
  };
  const std::string unsound = "FSRS9,2026-01-01T00:00:00Z,0.9\r\n";
  dir.Write(ReviewLogName,
            Log(300, 6) + line("2025-06-01T10:00:00Z", 0.85) + unsound + Log(300, 7));
  LoadSchedule(path, {}, nullptr, Always());
  // After the snapshot: an older line, one of the same instant, one unsound.
  std::ofstream(path, std::ios::binary | std::ios::app)
      << Log(50, 8, DayNumber(2025, 3, 1)) << line("2025-05-01T10:00:00Z", 0.8)
      << line("2025-06-01T10:00:00Z", 0.95) << unsound << Log(50, 9, DayNumber(2025, 4, 1));
  LoadSchedule(path, {}, nullptr, Always());  // replays the lines after it, makes a new one
  auto expectWhole = [&] {
    const ParametersInUse want = ReadParameters(path), got = ParametersOfLog(path);
    ASSERT_TRUE(want.newest && got.newest);
    EXPECT_EQ(want.newest->parameters.retention, 0.95);
    EXPECT_EQ(want.ignored, 2u);
    EXPECT_EQ(got.newest->instant, want.newest->instant);
    EXPECT_EQ(got.newest->parameters.retention, want.newest->parameters.retention);
    EXPECT_EQ(got.newest->parameters.w, want.newest->parameters.w);
    EXPECT_EQ(got.ignored, want.ignored);
  };
  expectWhole();
  // Once the log's last change is old enough, the snapshot is trusted
  // without hashing the log, its parameters lines with it.
  ::sleep(3);
  LoadSchedule(path, {}, nullptr, Always());  // stamped anew
  expectWhole();
  {  // the snapshot's copy of the newest line damaged: not trusted
    const std::string kept = dir.Read(SnapshotName);
    std::string damaged = kept;
    const std::size_t at = damaged.find("FSRS6,2025-06-01T10:00:00Z,0.95");
    ASSERT_NE(at, std::string::npos);
    damaged[at + 29] = '8';
    dir.Write(SnapshotName, damaged);
    expectWhole();
    dir.Write(SnapshotName, kept);
  }
  // A cut line at the end, and then a line appended: the same as reading it all.
  std::ofstream(path, std::ios::binary | std::ios::app) << "FSRS6,2027";
  expectWhole();
  std::ofstream(path, std::ios::binary | std::ios::app) << "\r\n";
  const ParametersInUse after = ParametersOfLog(path);
  EXPECT_EQ(after.ignored, 3u);
  EXPECT_EQ(after.newest->parameters.retention, 0.95);
}

}  // namespace
}  // namespace kestrane::study
