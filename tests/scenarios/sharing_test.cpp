// Programs sharing one directory at once, as separate processes on real
// files: drills finishing together, two editors adding cards, an import
// during a browse, and a drill selection racing the editor that has just
// made a PAK. Each keeps everything it was told was written.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "storage/files.hpp"
#include "support.hpp"
#include "testkit.hpp"

namespace kestrane::scenarios {
namespace {

using testkit::TempDir;

// Runs each body in a process of its own, all at once (they start together
// at a pipe's close), and expects every one to exit 0.
void AllAtOnce(const std::vector<std::function<void()>>& bodies) {
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> pids;
  for (const auto& body : bodies) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      [[maybe_unused]] auto r = ::read(go[0], &c, 1);
      int code = 0;
      try {
        body();
      } catch (const console::Failure& f) {
        code = 10 + f.number % 100;
      } catch (...) {
        code = 2;
      }
      ::_exit(code);
    }
    pids.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}

TEST(Sharing, FourProgramsAddingScoreLinesAtOnceKeepEveryLine) {
  TempDir d;
  std::string log;
  for (int i = 0; i < 1000; ++i)
    log += ScoreLine("12-01-2026", "08:00:00", "OLD", "R--V", 25, i % 101);
  d.Write("SCORE.DAT", log);
  std::vector<std::function<void()>> writers;
  for (int w = 1; w <= 4; ++w)
    writers.push_back([&d, w] {
      console::FileSystem fs(d.path);
      for (int i = 0; i < 150; ++i)
        fs.Append("SCORE.DAT",
                  ScoreLine("12-24-2026", "10:00:00", "W" + std::to_string(w), "R--V", i + 1, w));
    });
  AllAtOnce(writers);
  auto lines = WholeScoreLines(d.Read("SCORE.DAT"));
  ASSERT_EQ(lines.size(), 1600u);
  EXPECT_EQ(d.Read("SCORE.DAT").substr(0, log.size()), log);
  std::set<std::string> distinct(lines.begin() + 1000, lines.end());
  EXPECT_EQ(distinct.size(), 600u);  // each writer's 150 lines, none twice, none mixed
}

TEST(Sharing, TwoEditorsAndABrowseWritingOnePakAtOnceKeepEveryCard) {
  TempDir d;
  d.Write("SHARED.PAK", PakOf(NumberedCards(3, "OLD")));
  const auto correction = Card("OLD 2", {"corrected while the others added cards"});
  std::vector<std::function<void()>> programs;
  for (const std::string tag : {"A", "B"})
    programs.push_back([&d, tag] {
      console::FileSystem fs(d.path);
      auto pak = fs.OpenRandom("SHARED.PAK", pak::RecordLength);
      for (const auto& card : NumberedCards(60, tag)) pak.Append(pak::EncodeRecord(card));
    });
  programs.push_back([&] {
    console::FileSystem fs(d.path);
    auto pak = fs.OpenRandom("SHARED.PAK", pak::RecordLength);  // opened once, as a browse is
    for (int i = 0; i < 40; ++i) pak.Write(2, pak::EncodeRecord(correction));
  });
  AllAtOnce(programs);
  auto cards = CardsOf(d.Read("SHARED.PAK"));
  ASSERT_EQ(cards.size(), 123u);
  EXPECT_EQ(cards[0], NumberedCards(3, "OLD")[0]);
  EXPECT_EQ(cards[1], correction);
  EXPECT_EQ(cards[2], NumberedCards(3, "OLD")[2]);
  // Each editor's cards whole and in its own order, whatever the interleaving.
  for (const std::string tag : {"A", "B"}) {
    std::vector<pak::ScriptureCard> mine;
    for (const auto& c : cards)
      if (c.reference.starts_with(tag + " ")) mine.push_back(c);
    EXPECT_EQ(mine, NumberedCards(60, tag)) << tag;
  }
}

TEST(Sharing, AnImportDuringABrowseKeepsItsCardsAndTheCorrection) {
  TempDir d;
  d.Write("WORD.PAK", PakOf(NumberedCards(1, "WORD")));
  d.Write("two.txt", "John 11:35\tJesus wept.\nJohn 3:16\tFor God so loved the world\n");
  console::FileSystem fs(d.path);
  auto browse = fs.OpenRandom("WORD.PAK", pak::RecordLength);
  std::string command =
      "cd '" + d.path + "' && '" + Binary() + "' import two.txt WORD.PAK > out 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << d.Read("out");
  EXPECT_NE(d.Read("out").find("which now holds 3"), std::string::npos) << d.Read("out");
  const auto corrected = Card("WORD 1", {"corrected in the browse"});
  browse.Write(1, pak::EncodeRecord(corrected));
  auto cards = CardsOf(d.Read("WORD.PAK"));
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0], corrected);
  EXPECT_EQ(pak::Fit("John 11:35", pak::ReferenceLength), cards[1].reference);
  EXPECT_EQ(pak::Fit("John 3:16", pak::ReferenceLength), cards[2].reference);
}

TEST(Sharing, ADrillSelectionRacingTheEditorThatMadeThePakLeavesItsCards) {
  TempDir d;
  for (int round = 0; round < 40; ++round) {
    const std::string name = "NEW" + std::to_string(round) + ".PAK";
    const auto cards = NumberedCards(2, "R" + std::to_string(round));
    AllAtOnce({[&] {
                 // The editor: makes the PAK, then writes its cards.
                 console::FileSystem fs(d.path);
                 auto pak = fs.OpenRandom(name, pak::RecordLength);
                 ::usleep(static_cast<useconds_t>(round * 50));
                 for (const auto& c : cards) pak.Append(pak::EncodeRecord(c));
               },
               [&] {
                 // The drill selection given the same name: an empty PAK goes.
                 console::FileSystem fs(d.path);
                 ::usleep(static_cast<useconds_t>((40 - round) * 50));
                 auto pak = fs.OpenRandom(name, pak::RecordLength);
                 if (pak.Length() == 0) fs.RemoveIfEmpty(pak);
               }});
    ASSERT_TRUE(d.Exists(name)) << "round " << round;
    EXPECT_EQ(CardsOf(d.Read(name)), cards) << "round " << round;
  }
}

// A drill finishing while another program erases the log: its line goes
// into the log the name holds afterwards, not into the erased file.
TEST(Sharing, ALineAddedDuringAnEraseGoesIntoTheNewLog) {
  TempDir d;
  d.Write("SCORE.DAT", ScoreLine("12-01-2026", "08:00:00", "OLD", "R--V", 25, 50));
  int held = ::open(d.Path("SCORE.DAT").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // the eraser, between its lock and its removal
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(held);  // the eraser's, not the drill's
    console::FileSystem fs(d.path);
    fs.Append("SCORE.DAT", ScoreLine("12-24-2026", "10:00:00", "NEW", "R--V", 3, 100));
    ::_exit(0);
  }
  ::usleep(200000);  // the drill has opened the old log and waits for its lock
  ASSERT_EQ(::unlink(d.Path("SCORE.DAT").c_str()), 0);
  ::close(held);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(d.Read("SCORE.DAT"), ScoreLine("12-24-2026", "10:00:00", "NEW", "R--V", 3, 100));
}

// Runs `body` in a child process as user `uid` with group `gid` as its own
// and only group; true when it exited 0.
bool AsUser(uid_t uid, gid_t gid, const std::function<void()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
      ::_exit(3);
    try {
      body();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Two users sharing a directory, group-writable or sticky: each one's
// drills and cards go into the other's files, whose owner and mode stay.
TEST(Sharing, AGroupOrStickyDirectoryKeepsEachFilesOwnerAndMode) {
  if (::geteuid() != 0) FAIL() << "needs root to act as two users";
  constexpr uid_t Owner = 4001, Member = 4002;
  constexpr gid_t Group = 4000;
  struct Case {
    const char* what;
    mode_t dirMode, fileMode;
    gid_t memberGroup;
  };
  for (const auto& c : {Case{"group-writable, set-group-ID", 02775, 0664, Group},
                        Case{"sticky, world-writable", 01777, 0666, Member}}) {
    SCOPED_TRACE(c.what);
    TempDir top;
    ASSERT_EQ(::chmod(top.path.c_str(), 0755), 0);
    const std::string dir = top.Path("shared");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chown(dir.c_str(), 0, Group), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.dirMode), 0);
    auto drillAndCard = [&](const std::string& tag) {
      return [&dir, tag] {
        console::FileSystem fs(dir);
        ::umask(0002);
        fs.EnsureFile("SCORE.DAT");
        fs.Append("SCORE.DAT", ScoreLine("12-24-2026", "10:00:00", tag, "R--V", 3, 100));
        auto pak = fs.OpenRandom("WORD.PAK", pak::RecordLength);
        pak.Append(pak::EncodeRecord(NumberedCards(1, tag)[0]));
        pak.Write(1, pak::EncodeRecord(Card("WORD 1", {"corrected by " + tag})));
      };
    };
    // The owner makes the files, as the first drill and card do.
    ASSERT_TRUE(AsUser(Owner, Group, drillAndCard("OWNER")));
    for (const char* name : {"SCORE.DAT", "WORD.PAK"})
      ASSERT_EQ(::chmod((dir + "/" + name).c_str(), c.fileMode), 0);
    ASSERT_TRUE(AsUser(Member, c.memberGroup, drillAndCard("MEMBER")));
    ASSERT_TRUE(AsUser(Owner, Group, drillAndCard("AGAIN")));
    for (const char* name : {"SCORE.DAT", "WORD.PAK"}) {
      struct stat st {};
      ASSERT_EQ(::stat((dir + "/" + name).c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, Owner) << name;
      EXPECT_EQ(st.st_gid, Group) << name;
      EXPECT_EQ(st.st_mode & 07777, c.fileMode) << name;
    }
    EXPECT_EQ(WholeScoreLines(ReadFile(dir + "/SCORE.DAT")).size(), 3u);
    auto cards = CardsOf(ReadFile(dir + "/WORD.PAK"));
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0], Card("WORD 1", {"corrected by AGAIN"}));
    EXPECT_EQ(cards[1], NumberedCards(1, "MEMBER")[0]);
    EXPECT_EQ(cards[2], NumberedCards(1, "AGAIN")[0]);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"SCORE.DAT", "WORD.PAK"}));
  }
}

}  // namespace
}  // namespace kestrane::scenarios
