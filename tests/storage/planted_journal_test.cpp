// Journals another user planted beside a PAK in a shared sticky directory:
// never replayed, never in the way of the owner's own writes.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "kit/cards.hpp"
#include "kit/nobody.hpp"
#include "pak/record.hpp"
#include "storage/record_journal.hpp"
#include "testkit.hpp"

namespace kestrane::console {
namespace {

using testkit::TempDir;

constexpr int kOwner = testkit::kNobody;  // A, whose PAK it is
constexpr int kOther = 65533;             // B, who may not write it

struct Ran {
  int code = -1;
  std::string err;
};

// `kestrane ARGS` run by setpriv as `uid` in `dir`, from a copy of the
// program the other user can reach.
Ran RunAs(int uid, const std::string& bin, const std::string& dir, const std::string& args) {
  std::string id = std::to_string(uid);
  std::string command = "cd '" + dir + "' && setpriv --reuid=" + id + " --regid=" + id +
                        " --clear-groups '" + bin + "/kestrane' " + args + " 2>&1";
  Ran r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.err.append(buf, n);
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Record(const std::string& reference) {
  return pak::EncodeRecord(testkit::Card(reference, {"PLANTED"}));
}

TEST(PlantedJournal, AnotherUsersJournalLinkOrUnfitWriteIsNeverReplayedAndTheOwnerWritesOn) {
  KESTRANE_REQUIRE_OR_SKIP(::geteuid() == 0, "only root can run as two other users");
  REQUIRE_TOOL_OR_SKIP("setpriv");
  const std::uint64_t record = pak::RecordLength;
  struct Case {
    const char* what;
    int planter;                          // who makes the journal
    std::function<void(TempDir&)> plant;  // run as the planter, in the directory
    const char* noted;                    // what the note says, or "" for none
  };
  auto journal = [](std::uint64_t offset, const std::string& bytes, const std::string& name) {
    return [=](TempDir& d) {
      if (WriteJournal(d.Path(name), {offset, bytes}, 0644) != 0) throw 1;
    };
  };
  const Case cases[] = {
      {"B's journal with a valid checksum", kOther,
       journal(0, Record("OWNED BY B"), ".MINE.PAK.jnl"), "owned by uid 65533"},
      {"B's journal with a wrong checksum", kOther,
       [&](TempDir& d) {
         journal(0, Record("OWNED BY B"), ".MINE.PAK.jnl")(d);
         std::string bytes = d.Read(".MINE.PAK.jnl");
         bytes[20] ^= 1;
         d.Write(".MINE.PAK.jnl", bytes);
       },
       "owned by uid 65533"},
      {"B's link as the journal, to the PAK", kOther,
       [](TempDir& d) {
         if (::symlink("MINE.PAK", d.Path(".MINE.PAK.jnl").c_str()) != 0) throw 1;
       },
       "a link owned by uid 65533"},
      {"B's link and B's file under the owner's second journal name", kOther,
       [&](TempDir& d) {
         if (::symlink("/nonexistent", d.Path(".MINE.PAK.jnl").c_str()) != 0) throw 1;
         journal(0, Record("OWNED BY B"), ".MINE.PAK.65534.jnl")(d);
       },
       "owned by uid 65533"},
      {"the owner's own journal at 2^40", kOwner,
       journal(std::uint64_t{1} << 40, Record("FAR AWAY"), ".MINE.PAK.jnl"),
       "is not whole records within the file"},
      {"the owner's own journal at 1000, inside a record", kOwner,
       journal(1000, Record("MIDDLE"), ".MINE.PAK.jnl"), "is not whole records within the file"},
      {"the owner's own journal past the end", kOwner,
       journal(3 * record, Record("PAST"), ".MINE.PAK.jnl"),
       "is not whole records within the file"},
  };
  // The program where uid 65534 can reach it: a checkout may lie in a
  // directory only its owner may enter.
  TempDir bin;
  ::chmod(bin.path.c_str(), 0755);
  const std::filesystem::path built = std::filesystem::path(testkit::Binary()).parent_path();
  for (const char* file : {"kestrane", "kestrane-text.so"})
    if (std::filesystem::exists(built / file))
      std::filesystem::copy_file(built / file, bin.Path(file));

  const std::string original = testkit::PakOf(testkit::NumberedCards(2, "MINE"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    ::chmod(d.path.c_str(), 01777);
    d.Write("MINE.PAK", original);
    ::chmod(d.Path("MINE.PAK").c_str(), 0644);
    ASSERT_EQ(::chown(d.Path("MINE.PAK").c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(testkit::AsUser(
                  [&] {
                    ::umask(022);
                    c.plant(d);
                    return 0;
                  },
                  c.planter),
              0);
    // The planted journal is left as it is, and the owner's import is whole.
    for (int round = 0; round < 2; ++round) {
      d.Write("card.txt", "MINE " + std::to_string(3 + round) + "\tthe owner's own card\n");
      ::chmod(d.Path("card.txt").c_str(), 0644);
      Ran r = RunAs(kOwner, bin.path, d.path, "import card.txt MINE.PAK");
      EXPECT_EQ(r.code, 0) << r.err;
      // The owner's own unfit journal is noted once, then written over.
      if (round == 0 || c.planter != kOwner) {
        EXPECT_NE(r.err.find(c.noted), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(".MINE.PAK"), std::string::npos) << r.err;
      }
    }
    const std::string now = d.Read("MINE.PAK");
    ASSERT_EQ(now.size(), 4 * record);
    EXPECT_EQ(now.substr(0, original.size()), original);
    EXPECT_EQ(now.find("OWNED BY B"), std::string::npos);
    EXPECT_EQ(now.substr(2 * record, 6), "MINE 3");
    EXPECT_EQ(now.substr(3 * record, 6), "MINE 4");
  }
}

// The owner's own journal that fits is still finished, under either name.
TEST(PlantedJournal, TheOwnersOwnJournalIsStillFinished) {
  TempDir d;
  const std::string original = testkit::PakOf(testkit::NumberedCards(2, "MINE"));
  for (const char* name : {".MINE.PAK.jnl", ""}) {
    SCOPED_TRACE(name);
    d.Write("MINE.PAK", original);
    std::string jnl = *name ? d.Path(name) : JournalNames(d.Path(".MINE.PAK.jnl"))[1];
    ASSERT_EQ(WriteJournal(jnl, {pak::RecordLength, Record("FINISHED")}, 0644), 0);
    int fd = ::open(d.Path("MINE.PAK").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(RecoverFromJournal(fd, d.Path(".MINE.PAK.jnl"), pak::RecordLength), 0);
    ::close(fd);
    EXPECT_EQ(d.Read("MINE.PAK").substr(pak::RecordLength, pak::RecordLength), Record("FINISHED"));
    EXPECT_FALSE(std::filesystem::exists(jnl));
  }
}

}  // namespace
}  // namespace kestrane::console
