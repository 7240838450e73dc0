// Files named like PAKs that are no PAKs, and PAKs that may only be read:
// each command says so, with the file's name, and changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/failure.hpp"
#include "cli/cli_run.hpp"
#include "kit/cards.hpp"
#include "kit/nobody.hpp"
#include "pak/record.hpp"
#include "storage/files.hpp"
#include "testkit.hpp"

namespace kestrane {
namespace {

using testkit::RunKestrane;
using testkit::TempDir;

// Ten records' worth of bytes that are no records: no "\" where a line
// starts.
std::string NoiseOfTenRecords() {
  std::string bytes(10 * pak::RecordLength, '\0');
  std::uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>('A' + (x >> 16) % 26);
  }
  return bytes;
}

class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& dir) {
    if (::chdir(dir.c_str()) != 0) throw std::runtime_error("cannot enter " + dir);
  }
  ~CurrentDirectory() {
    if (::chdir(old_.c_str()) != 0) std::perror("cannot go back");
  }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::string old_ = std::filesystem::current_path().string();
};

TEST(NoPakFile, EveryCommandRefusesItTheSameWayAndChangesNothing) {
  TempDir d;
  const std::string noise = NoiseOfTenRecords();
  d.Write("NOISE.PAK", noise);
  d.Write("card.txt", "John 11:35\tJesus wept.\n");
  CurrentDirectory here(d.path);
  const std::string said = "NOISE.PAK: record 1 has no \"\\\" before line 1 (byte 16)";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"import", "card.txt", "NOISE.PAK"},
           {"export", "NOISE.PAK"},
           {"due", "NOISE.PAK"},
           {"progress", "NOISE.PAK"},
       }) {
    SCOPED_TRACE(args[0]);
    auto r = RunKestrane(args);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_EQ(d.Read("NOISE.PAK"), noise);
  }
  // A sparse file of a terabyte (what an unchecked journal once made): refused
  // before it is read.
  {
    d.Write("HUGE.PAK", "");
    ASSERT_EQ(::truncate(d.Path("HUGE.PAK").c_str(), std::int64_t{1} << 40), 0);
    for (const char* command : {"import", "export", "due"}) {
      SCOPED_TRACE(command);
      auto r = std::string(command) == "import" ? RunKestrane({"import", "card.txt", "HUGE.PAK"})
                                                : RunKestrane({command, "HUGE.PAK"});
      EXPECT_NE(r.code, 0);
      EXPECT_NE(r.err.find("HUGE.PAK: 1099511627776 bytes is more than the 1000000 records"),
                std::string::npos)
          << r.err;
    }
    EXPECT_EQ(std::filesystem::file_size(d.Path("HUGE.PAK")), std::uint64_t{1} << 40);
    std::filesystem::remove(d.Path("HUGE.PAK"));
  }
  // A real PAK is still read: one whose last record was cut short, one with
  // a gap of blanks or a hole of NULs between its cards.
  const std::string two = testkit::PakOf(testkit::NumberedCards(2));
  for (const std::string& real :
       {two.substr(0, 700), two.substr(0, 441) + std::string(441, ' ') + two.substr(441),
        std::string(441, '\0') + two}) {
    d.Write("REAL.PAK", real);
    if (real.size() % pak::RecordLength == 0) {  // export wants whole records
      auto r = RunKestrane({"export", "REAL.PAK"});
      EXPECT_EQ(r.err.find("no PAK"), std::string::npos) << r.err;
    }
    EXPECT_EQ(RunKestrane({"due", "REAL.PAK"}).err.find("no PAK"), std::string::npos);
  }
}

// A write to a PAK that could be opened for reading only gives the reason
// it could not be opened for writing, not "Bad file descriptor".
TEST(ReadOnlyPak, AWriteFailsForTheReasonTheFileIsReadOnly) {
  KESTRANE_REQUIRE_OR_SKIP(::geteuid() == 0, "only root can change to uid 65534");
  TempDir d;
  ::chmod(d.path.c_str(), 0755);
  d.Write("RO.PAK", testkit::PakOf(testkit::NumberedCards(1)));
  ::chmod(d.Path("RO.PAK").c_str(), 0444);
  int rc = testkit::AsNobody([&] {
    console::FileSystem fs(d.path);
    auto f = fs.OpenRandom("RO.PAK", pak::RecordLength);
    try {
      f.Write(1, std::string(pak::RecordLength, 'x'));
    } catch (const console::Failure& e) {
      if (e.detail.find("Permission denied") == std::string::npos) return 2;
      if (e.detail.find("Bad file descriptor") != std::string::npos) return 3;
      return e.number == console::failure::PermissionDenied ? 0 : 4;
    }
    return 1;
  });
  EXPECT_EQ(rc, 0);
}

// The same on a read-only file system, through the whole program: a
// mount of its own, in a mount namespace of its own.
TEST(ReadOnlyPak, OnAReadOnlyMountTheImportSaysSo) {
  KESTRANE_REQUIRE_OR_SKIP(::geteuid() == 0, "only root can mount a file system");
  REQUIRE_TOOL_OR_SKIP("unshare");
  TempDir d;
  d.Write("card.txt", "John 11:35\tJesus wept.\n");
  const std::string pak = testkit::PakOf(testkit::NumberedCards(1));
  d.Write("W.PAK", pak);
  const std::string m = d.Path("mnt");
  const std::string script = "set -e; mkdir " + m + "; mount -t tmpfs tmpfs " + m + "; cp " +
                             d.Path("W.PAK") + " " + m + "/; mount -o remount,ro " + m + "; cd " +
                             m + "; '" + testkit::Binary() + "' import " + d.Path("card.txt") +
                             " W.PAK 2>&1 || true";
  FILE* p = ::popen(("unshare -m sh -c \"" + script + "\" 2>&1").c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  EXPECT_NE(out.find("W.PAK"), std::string::npos) << out;
  EXPECT_NE(out.find("Read-only file system"), std::string::npos) << out;
  EXPECT_EQ(out.find("Bad file descriptor"), std::string::npos) << out;
}

}  // namespace
}  // namespace kestrane
