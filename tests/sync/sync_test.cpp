// kestrane sync between several data directories through shared folders,
// the PAK merge, conflict copies, and the git merge drivers.
#include "sync/sync.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kit/cards.hpp"
#include "pak/record.hpp"
#include "scores/score_line.hpp"
#include "study/history.hpp"
#include "study/schedule.hpp"
#include "sync/pak_merge.hpp"
#include "testkit.hpp"

namespace kestrane::sync {
namespace {

namespace fs = std::filesystem;
using study::ReviewLogName;
using study::Way;
using testkit::Card;
using testkit::PakOf;
using testkit::TempDir;

std::tm Day(int day, int second = 0) {
  std::tm t = study::DateOfDay(study::DayNumber(2026, 12, 1) + day);
  t.tm_hour = 9;
  t.tm_min = second / 60;
  t.tm_sec = second % 60;
  return t;
}

study::ReviewLine Grade(const std::string& pak, const std::string& ref, Way way, int day,
                        int second, study::fsrs::Grade g) {
  study::ReviewLine l;
  l.when = Day(day, second);
  l.pak = pak;
  l.reference = ref;
  l.way = way;
  l.grade = g;
  l.seconds = 4;
  return l;
}

// One device: its data directory, and its view of the shared folder (a
// carrier copies between the views).
struct Device {
  TempDir dir;
  TempDir view;
  std::string Log() const { return dir.Path(ReviewLogName); }
  SyncReport Sync() { return sync::Sync(dir.path, view.path); }
};

// The schedule of every card of the device's PAKs, as one text (in the
// order of their names: the records of a merged PAK may lie in another
// order on each device).
std::string ScheduleText(const Device& d) {
  std::set<std::string> rows;
  study::Schedule s = study::ReplayLog(d.Log());
  std::set<std::string> paks;
  for (const auto& e : fs::directory_iterator(d.dir.path)) {
    std::string n = e.path().filename().string();
    if (n.size() > 4 && n.substr(n.size() - 4) == ".PAK") paks.insert(n);
  }
  for (const auto& p : paks)
    for (const auto& c : study::CardsOfPak(p, d.dir.Read(p))) {
      const study::CardState* st = s.Find(c.pak, c.reference, c.way);
      rows.insert(c.pak + " " + c.reference + (c.way == Way::ReferenceToVerse ? " R " : " V ") +
                  (st ? std::to_string(st->dueDay) + " " + std::to_string(st->reviews) + " " +
                            std::to_string(st->memory.stability)
                      : std::string("new")));
    }
  std::string out;
  for (const auto& r : rows) out += r + "\n";
  return out;
}

// The PAK a device has (the first by name).
std::string PakName(const Device& d) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(d.dir.path)) {
    std::string n = e.path().filename().string();
    if (n.size() > 4 && n.substr(n.size() - 4) == ".PAK") names.insert(n);
  }
  return names.empty() ? "WORD.PAK" : *names.begin();
}

// The cards of a PAK as a set of records.
std::multiset<std::string> CardSet(const std::string& bytes) {
  std::multiset<std::string> out;
  for (const auto& r : RecordsOf(bytes))
    if (!IsBlank(r)) out.insert(r);
  return out;
}

// Every PAK of a device and its cards.
std::map<std::string, std::multiset<std::string>> PakCards(const Device& d) {
  std::map<std::string, std::multiset<std::string>> out;
  for (const auto& e : fs::directory_iterator(d.dir.path)) {
    std::string n = e.path().filename().string();
    if (n.size() > 4 && n.substr(n.size() - 4) == ".PAK") out[n] = CardSet(d.dir.Read(n));
  }
  return out;
}

std::multiset<std::string> LinesOf(const std::string& bytes) {
  std::multiset<std::string> out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t nl = bytes.find('\n', at);
    if (nl == std::string::npos) break;
    out.insert(bytes.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// What a device wrote in its view (its own folder), for the carrier: as
// paths from the view.
std::vector<fs::path> OwnFiles(const Device& d) {
  std::vector<fs::path> out;
  const std::string id = study::history::DeviceId(d.dir.path, false);
  std::error_code ec;
  if (id.empty() || !fs::exists(d.view.Path(id), ec)) return out;
  for (const auto& e : fs::recursive_directory_iterator(d.view.Path(id)))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), d.view.path));
  return out;
}

// Everything a device wrote copied whole into another's view (a carrier at
// rest).
void Carry(const Device& from, const Device& to) {
  for (const auto& rel : OwnFiles(from)) {
    fs::path source = fs::path(from.view.path) / rel;
    fs::path target = fs::path(to.view.path) / rel;
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  }
}

void CarryAll(std::vector<Device>& devices) {
  for (auto& a : devices)
    for (auto& b : devices)
      if (&a != &b) Carry(a, b);
}

// Every device syncs and the carrier copies everything, `rounds` times;
// then every device syncs once more.
void Settle(std::vector<Device>& d, int rounds = 2) {
  for (int round = 0; round < rounds; ++round) {
    for (auto& dev : d) dev.Sync();
    CarryAll(d);
  }
  for (auto& dev : d) dev.Sync();
}

// Every device starts with the same PAK, synced once and carried.
void StartWith(std::vector<Device>& d, const std::string& pak) {
  for (auto& dev : d) {
    dev.dir.Write("WORD.PAK", pak);
    dev.Sync();
  }
  CarryAll(d);
}

std::string Conflicts(std::vector<Device>& d) {
  std::string out;
  for (auto& dev : d)
    if (dev.dir.Exists(ConflictsName)) out += dev.dir.Read(ConflictsName);
  return out;
}

std::string Score(int day, const std::string& pak, int score) {
  return scores::FormatScoreLine(Day(day), pak, "R--V", 4, score);
}

// Two devices study, drill and edit apart, then sync through the carrier:
// the same schedule, every score on both, both sides' cards; a second
// round changes nothing.
TEST(Sync, TwoDevicesEndWithOneScheduleEveryScoreAndEveryCard) {
  std::vector<Device> d(2);
  const std::string pak =
      PakOf({Card("JOHN 3:16", {"For God so loved"}), Card("PS 23:1", {"The LORD"})});
  d[0].dir.Write("WORD.PAK", pak);
  d[1].dir.Write("WORD.PAK", pak);
  // Device 0 graded with an earlier version first (lines of the first kind).
  d[0].dir.Write(ReviewLogName,
                 study::FormatReviewLine(Grade("WORD.PAK", "JOHN 3:16", Way::ReferenceToVerse, 0, 0,
                                               study::fsrs::Grade::Good)));
  d[0].dir.Write("SCORE.DAT", Score(0, "WORD.PAK", 90));
  d[1].dir.Write("SCORE.DAT", Score(1, "WORD.PAK", 70));
  for (int day = 1; day < 12; ++day) {
    study::history::AppendGrade(d[0].Log(), Grade("WORD.PAK", "JOHN 3:16", Way::VerseToReference,
                                                  day, 5, study::fsrs::Grade::Good));
    study::history::AppendGrade(d[1].Log(), Grade("WORD.PAK", "JOHN 3:16", Way::ReferenceToVerse,
                                                  day, 5, study::fsrs::Grade::Hard));
  }
  // A line of a kind that names no device travels too.
  const std::string bare = "FSRS6,2026-12-25T06:20:53Z,0.9,0.212;1.2931,optimize\r\n";
  std::ofstream(d[1].Log(), std::ios::app | std::ios::binary) << bare;
  // Each device adds a card of its own.
  d[0].dir.Write("WORD.PAK", pak + PakOf({Card("ROM 6:23", {"For the wages"})}));
  d[1].dir.Write("WORD.PAK", pak + PakOf({Card("ROM 8:28", {"And we know"})}));
  Settle(d);
  EXPECT_EQ(ScheduleText(d[0]), ScheduleText(d[1]));
  EXPECT_NE(ScheduleText(d[0]).find("JOHN 3:16 R "), std::string::npos);
  EXPECT_EQ(LinesOf(d[0].dir.Read(ReviewLogName)).count(bare.substr(0, bare.size() - 1)), 1u);
  EXPECT_EQ(LinesOf(d[0].dir.Read("SCORE.DAT")), LinesOf(d[1].dir.Read("SCORE.DAT")));
  EXPECT_EQ(LinesOf(d[0].dir.Read("SCORE.DAT")).size(), 2u);
  EXPECT_EQ(CardSet(d[0].dir.Read("WORD.PAK")), CardSet(d[1].dir.Read("WORD.PAK")));
  EXPECT_EQ(CardSet(d[0].dir.Read("WORD.PAK")).size(), 4u);
  // Every line of the score log is one the drill program reads.
  for (const auto& l : LinesOf(d[1].dir.Read("SCORE.DAT")))
    EXPECT_TRUE(scores::ParseScoreLine(l)) << l;
  // Once more: nothing to carry, nothing changes.
  const std::string log = d[0].dir.Read(ReviewLogName), scores = d[0].dir.Read("SCORE.DAT");
  CarryAll(d);
  SyncReport again = d[0].Sync();
  EXPECT_EQ(again.gradesIn + again.scoresIn + again.cardsTaken, 0);
  EXPECT_EQ(d[0].dir.Read(ReviewLogName), log);
  EXPECT_EQ(d[0].dir.Read("SCORE.DAT"), scores);
}

// One card changed on both sides: both devices end with the same card (the
// change the history ranks last), and the other is in the conflicts file of
// the device whose change it was.
TEST(Sync, ACardChangedOnBothSidesKeepsOneAndShowsTheOther) {
  std::vector<Device> d(2);
  StartWith(d, PakOf({Card("JOHN 3:16", {"For God so loved"})}));
  d[0].dir.Write("WORD.PAK", PakOf({Card("JOHN 3:16", {"FOR GOD SO LOVED THE WORLD"})}));
  d[1].dir.Write("WORD.PAK", PakOf({Card("JOHN 3:16", {"For God so loved the world,"})}));
  SyncReport r0 = d[0].Sync(), r1 = d[1].Sync();
  CarryAll(d);
  r0 = d[0].Sync();
  r1 = d[1].Sync();
  EXPECT_EQ(r0.conflicts + r1.conflicts, 1);
  EXPECT_EQ(d[0].dir.Read("WORD.PAK"), d[1].dir.Read("WORD.PAK"));
  const std::string conflicts = Conflicts(d);
  bool upperKept =
      d[0].dir.Read("WORD.PAK").find("FOR GOD SO LOVED THE WORLD") != std::string::npos;
  EXPECT_NE(
      conflicts.find(upperKept ? "For God so loved the world," : "FOR GOD SO LOVED THE WORLD"),
      std::string::npos)
      << conflicts;
}

// A reference corrected on one device: the other takes the correction (not
// the old card back), and the card's history follows on both.
TEST(Sync, ACorrectedReferenceIsFollowedWithItsHistory) {
  std::vector<Device> d(2);
  StartWith(d, PakOf({Card("JN 3:16", {"For God so loved"}), Card("PS 23:1", {"The LORD"})}));
  for (int day = 0; day < 5; ++day)
    study::history::AppendGrade(d[1].Log(), Grade("WORD.PAK", "JN 3:16", Way::ReferenceToVerse, day,
                                                  0, study::fsrs::Grade::Good));
  d[0].dir.Write("WORD.PAK",
                 PakOf({Card("JOHN 3:16", {"For God so loved"}), Card("PS 23:1", {"The LORD"})}));
  Settle(d);
  for (auto& dev : d) {
    EXPECT_EQ(CardSet(dev.dir.Read("WORD.PAK")), CardSet(d[0].dir.Read("WORD.PAK")));
    EXPECT_EQ(dev.dir.Read("WORD.PAK").find("JN 3:16"), std::string::npos);
    study::Schedule s = study::ReplayLog(dev.Log());
    const study::CardState* c = s.Find("WORD.PAK", "JOHN 3:16", Way::ReferenceToVerse);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->reviews, 5);
  }
}

// A PAK renamed on one device: renamed on the other too, with the cards
// either device added, and the history graded under the old name follows
// it; the old name does not come back.
TEST(Sync, ARenamedPakIsFollowedWithItsHistory) {
  std::vector<Device> d(2);
  StartWith(d, PakOf({Card("JOHN 3:16", {"For God so loved"}), Card("PS 23:1", {"The LORD"})}));
  for (int day = 0; day < 3; ++day)
    study::history::AppendGrade(d[1].Log(), Grade("WORD.PAK", "JOHN 3:16", Way::ReferenceToVerse,
                                                  day, 0, study::fsrs::Grade::Good));
  d[1].dir.Write("WORD.PAK",
                 d[1].dir.Read("WORD.PAK") + PakOf({Card("ROM 8:28", {"And we know"})}));
  fs::rename(d[0].dir.Path("WORD.PAK"), d[0].dir.Path("GOSPEL.PAK"));
  d[0].dir.Write("GOSPEL.PAK",
                 d[0].dir.Read("GOSPEL.PAK") + PakOf({Card("ROM 6:23", {"For the wages"})}));
  study::history::AppendGrade(d[0].Log(), Grade("GOSPEL.PAK", "JOHN 3:16", Way::ReferenceToVerse, 3,
                                                0, study::fsrs::Grade::Good));
  Settle(d, 3);
  for (auto& dev : d) {
    EXPECT_FALSE(dev.dir.Exists("WORD.PAK"));
    ASSERT_TRUE(dev.dir.Exists("GOSPEL.PAK"));
    EXPECT_EQ(CardSet(dev.dir.Read("GOSPEL.PAK")).size(), 4u);
    const study::Schedule s = study::ReplayLog(dev.Log());
    const study::CardState* c = s.Find("GOSPEL.PAK", "JOHN 3:16", Way::ReferenceToVerse);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->reviews, 4);
    const std::string id = study::history::DeviceId(dev.dir.path, false);
    EXPECT_FALSE(dev.view.Exists(id + "/WORD.PAK"));  // its own copy follows the name too
  }
  EXPECT_EQ(ScheduleText(d[0]), ScheduleText(d[1]));
  EXPECT_EQ(Conflicts(d), "");
}

// A card taken out on one device (its record blanked, or the PAK written
// shorter) stays out on every device, round after round; a card changed on
// one device and taken out on the other ends the same on both, and the
// change is kept in the conflicts file when the taking out won.
TEST(Sync, ACardTakenOutStaysOut) {
  std::vector<Device> d(2);
  const std::string a = pak::EncodeRecord(Card("A 1", {"one"}));
  const std::string b = pak::EncodeRecord(Card("B 1", {"two"}));
  const std::string c = pak::EncodeRecord(Card("C 1", {"three"}));
  const std::string blank = pak::EncodeRecord(pak::ScriptureCard{});
  StartWith(d, a + b + c);
  d[0].dir.Write("WORD.PAK", a + blank + c);  // B taken out in place
  d[1].dir.Write("WORD.PAK", a + b);          // C cut off the end
  Settle(d, 3);
  for (auto& dev : d) EXPECT_EQ(CardSet(dev.dir.Read("WORD.PAK")), CardSet(a));
  EXPECT_EQ(Conflicts(d), "");
  const std::string edited = pak::EncodeRecord(Card("A 1", {"one, changed"}));
  d[0].dir.Write("WORD.PAK", edited + blank);
  d[1].dir.Write("WORD.PAK", blank + blank);
  Settle(d, 3);
  EXPECT_EQ(CardSet(d[0].dir.Read("WORD.PAK")), CardSet(d[1].dir.Read("WORD.PAK")));
  const bool editWon = CardSet(d[0].dir.Read("WORD.PAK")).count(edited) == 1;
  EXPECT_EQ(Conflicts(d).find("one, changed") != std::string::npos, !editWon);
  Settle(d);
  EXPECT_EQ(CardSet(d[0].dir.Read("WORD.PAK")), CardSet(d[1].dir.Read("WORD.PAK")));
}

// Once a sync has put a line the replay in file order cannot take into a
// log (a card line, another device's undo), the log is known so, and
// replayed in the merged order only; one that only took in another
// device's grades, or a log made anew under the same name, is not.
TEST(Sync, ALogOutOfOrderIsKnownSo) {
  std::vector<Device> d(2);
  for (int day = 0; day < 3; ++day)
    for (auto& dev : d)
      study::history::AppendGrade(dev.Log(), Grade("WORD.PAK", "A 1", Way::ReferenceToVerse, day, 0,
                                                   study::fsrs::Grade::Good));
  Settle(d);
  EXPECT_FALSE(study::history::KnownUnordered(d[0].Log()));
  d[1].dir.Write("WORD.PAK", PakOf({Card("A 1", {"one"})}));
  Settle(d);
  for (auto& dev : d) {
    EXPECT_TRUE(study::history::KnownUnordered(dev.Log()));
    const study::Schedule s = study::ReplayLog(dev.Log());
    const study::CardState* c = s.Find("WORD.PAK", "A 1", Way::ReferenceToVerse);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->reviews, 6);
  }
  d[0].dir.Write(ReviewLogName, "");
  EXPECT_FALSE(study::history::KnownUnordered(d[0].Log()));
}

// A partner's log still arriving (a cut last line), a folder that cannot
// be read, a file shorter than when it was read: nothing lost, a note each.
TEST(Sync, PartFilesAndUnreadableFoldersLoseNothing) {
  std::vector<Device> d(2);
  for (int i = 0; i < 4; ++i)
    study::history::AppendGrade(d[1].Log(), Grade("WORD.PAK", "A 1", Way::ReferenceToVerse, i, 0,
                                                  study::fsrs::Grade::Good));
  d[1].Sync();
  const std::string id1 = study::history::DeviceId(d[1].dir.path, false);
  const std::string theirs = d[1].view.Read(id1 + "/" + ReviewLogName);
  fs::create_directories(d[0].view.Path(id1));
  d[0].view.Write(id1 + "/" + ReviewLogName, theirs.substr(0, theirs.size() - 7));
  SyncReport r = d[0].Sync();
  EXPECT_EQ(r.gradesIn, 3);
  EXPECT_TRUE(std::any_of(r.notes.begin(), r.notes.end(), [](const std::string& n) {
    return n.find("part line") != std::string::npos;
  }));
  d[0].view.Write(id1 + "/" + ReviewLogName, theirs);
  r = d[0].Sync();
  EXPECT_EQ(r.gradesIn, 1);
  EXPECT_EQ(study::ReplayLog(d[0].Log()).Find("WORD.PAK", "A 1", Way::ReferenceToVerse)->reviews,
            4);
  if (::geteuid() != 0) {  // root reads whatever the mode says
    ::chmod(d[0].view.Path(id1).c_str(), 0);
    r = d[0].Sync();
    ::chmod(d[0].view.Path(id1).c_str(), 0755);
    EXPECT_FALSE(r.notes.empty());
  }
  // The partner's file started anew (a restored folder): read again, and
  // replay still counts each grade once.
  d[0].view.Write(id1 + "/" + ReviewLogName, theirs.substr(0, theirs.find('\n') + 1));
  r = d[0].Sync();
  EXPECT_EQ(study::ReplayLog(d[0].Log()).Find("WORD.PAK", "A 1", Way::ReferenceToVerse)->reviews,
            4);
  EXPECT_THROW(sync::Sync(d[0].dir.path, d[0].view.Path("missing")), console::Failure);
}

// Copies a carrier made of this directory's own files are folded in and
// removed: the log gets the lines it lacked, the PAK the cards.
TEST(Sync, ConflictCopiesAreFoldedIn) {
  Device d;
  auto a = Grade("WORD.PAK", "A 1", Way::ReferenceToVerse, 0, 0, study::fsrs::Grade::Good);
  auto b = Grade("WORD.PAK", "A 1", Way::VerseToReference, 1, 0, study::fsrs::Grade::Easy);
  auto c = Grade("WORD.PAK", "B 1", Way::VerseToReference, 1, 9, study::fsrs::Grade::Hard);
  d.dir.Write(ReviewLogName, study::FormatReviewLine(a) + study::FormatReviewLine(b));
  d.dir.Write("REVIEW.sync-conflict-20261224-101010-ABCDEFG.DAT",
              study::FormatReviewLine(a) + study::FormatReviewLine(c));
  d.dir.Write("SCORE.DAT", Score(0, "WORD.PAK", 90));
  d.dir.Write("SCORE.sync-conflict-20261224-101010-ABCDEFG.DAT",
              Score(0, "WORD.PAK", 90) + Score(2, "WORD.PAK", 50));
  d.dir.Write("WORD.PAK", PakOf({Card("A 1", {"one"})}));
  d.dir.Write("WORD.sync-conflict-20261224-101010-ABCDEFG.PAK",
              PakOf({Card("A 1", {"one"}), Card("B 1", {"two"})}));
  SyncReport r = d.Sync();
  EXPECT_EQ(r.notes.size(), 3u);
  EXPECT_FALSE(d.dir.Exists("REVIEW.sync-conflict-20261224-101010-ABCDEFG.DAT"));
  EXPECT_FALSE(d.dir.Exists("WORD.sync-conflict-20261224-101010-ABCDEFG.PAK"));
  int grades = 0;
  for (const auto& l : LinesOf(d.dir.Read(ReviewLogName)))
    grades += !!study::history::ParseGradeLine(l);
  EXPECT_EQ(grades, 3);
  EXPECT_EQ(LinesOf(d.dir.Read("SCORE.DAT")).size(), 2u);
  EXPECT_EQ(CardSet(d.dir.Read("WORD.PAK")).size(), 2u);
}

// Conflict copies a carrier made in the shared folder: in a device's own
// folder it folds them in and removes them; a partner takes in the grades
// of them it lacks, once, and leaves them to their owner.
TEST(Sync, ConflictCopiesInTheSharedFolderAreFoldedIn) {
  std::vector<Device> d(2);
  StartWith(d, PakOf({Card("A 1", {"one"})}));
  study::history::AppendGrade(
      d[0].Log(), Grade("WORD.PAK", "A 1", Way::ReferenceToVerse, 0, 0, study::fsrs::Grade::Good));
  Settle(d);
  const std::string id = study::history::DeviceId(d[0].dir.path, false);
  const std::string copy = ".sync-conflict-20261224-101010-ABCDEFG";
  // Lines and a card only the copies hold (written where the carrier lost
  // them), in device 0's folder as every device sees it.
  const std::string grade = study::history::StampedLine(
      Grade("WORD.PAK", "A 1", Way::VerseToReference, 1, 0, study::fsrs::Grade::Easy), 1797000000,
      id, 900);
  const std::string score = Score(3, "WORD.PAK", 77);
  for (auto& dev : d) {
    dev.view.Write(id + "/REVIEW" + copy + ".DAT",
                   d[0].view.Read(id + "/" + ReviewLogName) + grade);
    dev.view.Write(id + "/SCORE" + copy + ".DAT", score);
  }
  d[0].view.Write(id + "/WORD" + copy + ".PAK",
                  PakOf({Card("A 1", {"one"}), Card("B 1", {"only in the copy"})}));
  SyncReport r1 = d[1].Sync();
  EXPECT_EQ(r1.gradesIn, 1);
  EXPECT_EQ(r1.scoresIn, 0);  // scores come from their device, once
  EXPECT_TRUE(d[1].view.Exists(id + "/REVIEW" + copy + ".DAT"));  // its owner's to remove
  r1 = d[1].Sync();
  EXPECT_EQ(r1.gradesIn + r1.scoresIn, 0);
  SyncReport r0 = d[0].Sync();
  for (const char* name : {"/REVIEW", "/SCORE", "/WORD"}) {
    const std::string ext = std::string(name) == "/WORD" ? ".PAK" : ".DAT";
    EXPECT_FALSE(d[0].view.Exists(id + name + copy + ext)) << name;
  }
  EXPECT_EQ(r0.cardsTaken, 1);
  Settle(d);
  EXPECT_EQ(ScheduleText(d[0]), ScheduleText(d[1]));
  EXPECT_EQ(CardSet(d[0].dir.Read("WORD.PAK")).size(), 2u);
  EXPECT_EQ(CardSet(d[0].dir.Read("WORD.PAK")), CardSet(d[1].dir.Read("WORD.PAK")));
  for (auto& dev : d) {
    EXPECT_EQ(LinesOf(dev.dir.Read("SCORE.DAT")), LinesOf(score)) << dev.dir.path;
    EXPECT_EQ(study::ReplayLog(dev.Log()).Find("WORD.PAK", "A 1", Way::VerseToReference)->reviews,
              1);
  }
}

// A partner's log that a merge left with its conflict marks (git without
// the merge drivers): both sides' lines are taken, each grade once, the
// marks passed over, and said.
TEST(Sync, APartnersLogWithConflictMarksGivesBothSides) {
  std::vector<Device> d(2);
  for (int day = 0; day < 2; ++day)
    study::history::AppendGrade(d[1].Log(), Grade("WORD.PAK", "A 1", Way::ReferenceToVerse, day, 0,
                                                  study::fsrs::Grade::Good));
  Settle(d);
  const std::string id = study::history::DeviceId(d[1].dir.path, false);
  const std::string theirs = d[1].view.Read(id + "/" + ReviewLogName);
  auto line = [&](int day, std::uint64_t sequence) {
    return study::history::StampedLine(
        Grade("WORD.PAK", "A 1", Way::ReferenceToVerse, day, 0, study::fsrs::Grade::Good),
        1797000000 + day, id, sequence);
  };
  // The first line is no longer where it was read from.
  d[0].view.Write(id + "/" + ReviewLogName, "<<<<<<< HEAD\n" + line(5, 10) + "=======\n" +
                                                line(6, 11) + ">>>>>>> theirs\n" + theirs);
  SyncReport r = d[0].Sync();
  EXPECT_TRUE(std::any_of(r.notes.begin(), r.notes.end(), [](const std::string& n) {
    return n.find("conflict marks") != std::string::npos;
  }));
  study::ReplayCounts counts;
  study::Schedule s = study::ReplayLog(d[0].Log(), {}, &counts);
  EXPECT_EQ(s.Find("WORD.PAK", "A 1", Way::ReferenceToVerse)->reviews, 4);
  EXPECT_EQ(counts.damaged, 0u);
}

// The merge drivers: a log gets the lines the other side added since the
// ancestor, once, and a line ours took out since stays out; a PAK the
// three-way merge with ours kept on a conflict.
TEST(Sync, MergeDrivers) {
  TempDir t;
  struct {
    const char *base, *ours, *theirs, *merged;
  } const logs[] = {
      {"l1\r\n", "l1\r\nl2\r\n", "l1\r\nl3\r\nl2\r\n", "l1\r\nl2\r\nl3\r\n"},
      {"", "l2\r\n", "l3\r\nl2\r\nl3\r\n", "l2\r\nl3\r\nl3\r\n"},
      // Ours took l2 back since the ancestor: it does not return.
      {"l1\r\nl2\r\n", "l1\r\n", "l1\r\nl2\r\nl3\r\n", "l1\r\nl3\r\n"},
      // Their side no longer begins with the ancestor (rewritten): still
      // only what it added.
      {"l1\r\nl2\r\n", "l1\r\n", "l2\r\nl4\r\nl1\r\n", "l1\r\nl4\r\n"},
      // Ours ends in a cut line: closed before the lines added.
      {"l1\r\n", "l1\r\nl", "l1\r\nl3\r\n", "l1\r\nl\t\r\nl3\r\n"},
  };
  std::vector<std::string> notes;
  for (const auto& c : logs) {
    t.Write("O", c.base);
    t.Write("A", c.ours);
    t.Write("B", c.theirs);
    ASSERT_TRUE(MergeLogFiles(t.Path("O"), t.Path("A"), t.Path("B"), notes));
    EXPECT_EQ(t.Read("A"), c.merged) << c.ours;
  }
  t.Write("PO", PakOf({Card("A 1", {"one"}), Card("B 1", {"two"})}));
  t.Write("PA", PakOf({Card("A 1", {"ONE"}), Card("B 1", {"two"}), Card("C 1", {"three"})}));
  t.Write("PB", PakOf({Card("A 1", {"One."}), Card("B 1", {"Two."}), Card("D 1", {"four"})}));
  notes.clear();
  ASSERT_TRUE(MergePakFiles(t.Path("PO"), t.Path("PA"), t.Path("PB"), notes));
  EXPECT_EQ(CardSet(t.Read("PA")), CardSet(PakOf({Card("A 1", {"ONE"}), Card("B 1", {"Two."}),
                                                  Card("C 1", {"three"}), Card("D 1", {"four"})})));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("One."), std::string::npos);
  // A card each side took out stays out; one taken out on a side and
  // changed on the other stays, changed.
  const std::string blank = pak::EncodeRecord(pak::ScriptureCard{});
  t.Write("PO", PakOf({Card("A 1", {"one"}), Card("B 1", {"two"}), Card("C 1", {"three"}),
                       Card("D 1", {"four"})}));
  t.Write("PA", PakOf({Card("A 1", {"one"})}) + blank +
                    PakOf({Card("C 1", {"three"}), Card("D 1", {"FOUR"})}));
  t.Write("PB", PakOf({Card("A 1", {"one"}), Card("B 1", {"two"})}));
  ASSERT_TRUE(MergePakFiles(t.Path("PO"), t.Path("PA"), t.Path("PB"), notes));
  EXPECT_EQ(CardSet(t.Read("PA")), CardSet(PakOf({Card("A 1", {"one"}), Card("D 1", {"FOUR"})})));
  EXPECT_FALSE(MergeLogFiles(t.Path("O"), t.Path("A"), t.Path("nothing/here"), notes) &&
               fs::exists(t.Path("nothing")));
}

// Random histories of 2 to 5 devices: grades, undos, corrections, PAKs
// renamed, new, changed and taken-out cards, drills, syncs at random
// moments and files carried in random orders and in part. After everyone
// syncs, every device has the same schedule, scores, PAKs and cards, and
// nothing written anywhere is lost.
TEST(Sync, PropertyEveryDeviceEndsTheSame) {
  std::mt19937 rng(2026);
  for (int trial = 0; trial < 6; ++trial) {
    const int n = 2 + static_cast<int>(rng() % 4);
    std::vector<Device> d(static_cast<std::size_t>(n));
    const std::string start = PakOf({Card("A 1", {"one"}), Card("B 1", {"two"})});
    for (auto& dev : d) dev.dir.Write("WORD.PAK", start);
    std::set<std::string> written;                       // every card record written anywhere
    std::multimap<std::string, std::string> followedBy;  // a record and what a device made of it
    for (const auto& r : RecordsOf(start)) written.insert(r);
    std::set<std::string> takenOut;  // records a device took out
    std::multiset<std::string> scoreLines;
    long grades = 0;
    std::vector<std::vector<study::history::Written>> undoable(d.size());
    for (int step = 0; step < 40; ++step) {
      const std::size_t k = rng() % d.size();
      Device& dev = d[k];
      const int day = step / 4;
      const std::string pakName = PakName(dev);
      std::vector<std::string> cards = RecordsOf(dev.dir.Read(pakName));
      std::vector<std::size_t> live;  // the records that hold a card
      for (std::size_t i = 0; i < cards.size(); ++i)
        if (!IsBlank(cards[i])) live.push_back(i);
      // A card changed in place, the PAK written back as the editor does.
      auto rewrite = [&](std::size_t i, const std::string& rec) {
        if (!IsBlank(rec)) {
          followedBy.emplace(cards[i], rec);
          written.insert(rec);
        }
        cards[i] = rec;
        std::string bytes;
        for (const auto& r : cards) bytes += r;
        dev.dir.Write(pakName, bytes);
      };
      const unsigned what = rng() % 11;
      switch (what) {
        case 0:
        case 1: {
          std::string ref = ReferenceOf(cards[rng() % cards.size()]);
          undoable[k].push_back(study::history::AppendGrade(
              dev.Log(),
              Grade(pakName, ref, rng() % 2 ? Way::ReferenceToVerse : Way::VerseToReference, day,
                    static_cast<int>(rng() % 3), static_cast<study::fsrs::Grade>(1 + rng() % 4))));
          ++grades;
          break;
        }
        case 2:
          if (!undoable[k].empty()) {
            ASSERT_TRUE(study::history::TakeBackGrade(dev.Log(), undoable[k].back()));
            undoable[k].pop_back();
            --grades;
          }
          break;
        case 3: {  // a new card
          std::string rec =
              pak::EncodeRecord(Card("N " + std::to_string(k) + "-" + std::to_string(step),
                                     {"new " + std::to_string(step)}));
          dev.dir.Write(pakName, dev.dir.Read(pakName) + rec);
          written.insert(rec);
          break;
        }
        case 4:    // a card's verse changed
        case 8: {  // a reference corrected, the verse kept
          if (live.empty()) break;
          const std::size_t i = live[rng() % live.size()];
          pak::ScriptureCard c = pak::DecodeRecord(cards[i]);
          const std::string mark = std::to_string(k) + "-" + std::to_string(step);
          if (what == 4)
            c.lines[1] = pak::Fit("edit " + mark, 70);
          else
            c.reference = pak::Fit("R " + mark, 15);
          rewrite(i, pak::EncodeRecord(c));
          break;
        }
        case 10:  // the PAK renamed
          fs::rename(dev.dir.Path(pakName),
                     dev.dir.Path("P" + std::to_string(k) + "-" + std::to_string(step) + ".PAK"));
          break;
        case 9:  // a card taken out: its record blanked
          if (live.size() > 1) {
            const std::size_t i = live[rng() % live.size()];
            takenOut.insert(cards[i]);
            rewrite(i, pak::EncodeRecord(pak::ScriptureCard{}));
          }
          break;
        case 5: {
          std::string line = Score(day, "WORD.PAK", static_cast<int>(rng() % 101));
          std::ofstream(dev.dir.Path("SCORE.DAT"), std::ios::app | std::ios::binary) << line;
          scoreLines.insert(line.substr(0, line.size() - 1));
          break;
        }
        case 6:
          dev.Sync();  // what it carried away is undone by a line from now on
          break;
        default: {  // the carrier moves one file, perhaps only a part of it
          Device& to = d[rng() % d.size()];
          if (&to == &dev) break;
          std::vector<fs::path> files = OwnFiles(dev);
          if (files.empty()) break;
          fs::path rel = files[rng() % files.size()];
          std::string bytes = dev.view.Read(rel.string());
          if (rng() % 3 == 0) bytes.resize(rng() % (bytes.size() + 1));
          fs::create_directories(fs::path(to.view.path) / rel.parent_path());
          to.view.Write(rel.string(), bytes);
        }
      }
    }
    Settle(d, 3);
    const std::string schedule = ScheduleText(d[0]);
    const auto paks = PakCards(d[0]);
    std::multiset<std::string> cards;
    for (const auto& [name, set] : paks) cards.insert(set.begin(), set.end());
    const auto scoresHere = LinesOf(d[0].dir.Read("SCORE.DAT"));
    for (auto& dev : d) {
      EXPECT_EQ(ScheduleText(dev), schedule) << "trial " << trial;
      EXPECT_EQ(PakCards(dev), paks) << "trial " << trial;
      EXPECT_EQ(LinesOf(dev.dir.Read("SCORE.DAT")), scoresHere) << "trial " << trial;
      long replayed = 0;
      study::history::ForEachMergedGrade(
          dev.Log(),
          [&](std::string_view, std::string_view, const study::ReviewFields&) { ++replayed; });
      EXPECT_EQ(replayed, grades) << "trial " << trial;
    }
    EXPECT_EQ(scoresHere, scoreLines) << "trial " << trial;
    // Every card written is in the PAK, or in a conflicts file when another
    // change of it won, or was changed again by the device that wrote it
    // (and what it became is there).
    const std::string conflicts = Conflicts(d);
    auto kept = [&](const std::string& rec) {
      pak::ScriptureCard c = pak::DecodeRecord(rec);
      std::string line = c.lines[1];
      while (!line.empty() && line.back() == ' ') line.pop_back();
      return cards.count(rec) || (!line.empty() && conflicts.find(line) != std::string::npos);
    };
    std::function<bool(const std::string&, int)> present = [&](const std::string& rec, int depth) {
      if (kept(rec) || takenOut.count(rec)) return true;
      auto [from, to] = followedBy.equal_range(rec);
      for (auto it = from; it != to && depth < 200; ++it)
        if (present(it->second, depth + 1)) return true;
      return false;
    };
    for (const auto& rec : written)
      EXPECT_TRUE(present(rec, 0)) << "trial " << trial << ": lost " << ReferenceOf(rec);
  }
}

}  // namespace
}  // namespace kestrane::sync
