// kestrane samples: the sample PAKs copied into the current directory, a
// file already there never touched, and where the samples are looked for.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/samples.hpp"
#include "cli_run.hpp"
#include "testkit.hpp"

namespace kestrane {
namespace {

namespace fs = std::filesystem;
using testkit::RunKestrane;
using testkit::TempDir;

const fs::path kSamples = fs::path(KESTRANE_SOURCE_DIR) / "samples";
const char* const kPaks[] = {"PSALM23.PAK", "START.PAK", "WORD.PAK"};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The current directory is `dir` while it lives.
struct InDirectory {
  explicit InDirectory(const std::string& dir) : before(fs::current_path()) {
    fs::current_path(dir);
  }
  ~InDirectory() { fs::current_path(before); }
  fs::path before;
};

TEST(SamplesCommand, WritesEverySampleOnceAndThenLeavesTheFilesAsTheyAre) {
  TempDir d;
  InDirectory here(d.path);
  auto first = RunKestrane({"samples"});
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.out, "Wrote PSALM23.PAK.\nWrote START.PAK.\nWrote WORD.PAK.\n");
  for (const char* pak : kPaks) EXPECT_EQ(d.Read(pak), ReadFile(kSamples / pak)) << pak;

  // The user's own WORD.PAK and a removed START.PAK.
  d.Write("WORD.PAK", "the user's own");
  fs::remove(d.Path("START.PAK"));
  auto second = RunKestrane({"samples"});
  EXPECT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(second.out,
            "Left PSALM23.PAK as it is: a file of that name is already here.\n"
            "Wrote START.PAK.\n"
            "Left WORD.PAK as it is: a file of that name is already here.\n");
  EXPECT_EQ(d.Read("WORD.PAK"), "the user's own");
  EXPECT_EQ(d.Read("START.PAK"), ReadFile(kSamples / "START.PAK"));
}

// A name that is taken by anything, even a link to nowhere, is not written
// through.
TEST(SamplesCommand, NeverWritesThroughALinkOrIntoADirectoryOfTheName) {
  TempDir d, elsewhere;
  InDirectory here(d.path);
  fs::create_symlink(elsewhere.Path("WORD.PAK"), d.Path("WORD.PAK"));
  fs::create_directory(d.Path("START.PAK"));
  auto r = RunKestrane({"samples"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(elsewhere.Path("WORD.PAK")));
  EXPECT_TRUE(fs::is_directory(d.Path("START.PAK")));
  EXPECT_TRUE(fs::is_empty(d.Path("START.PAK")));
  EXPECT_EQ(d.Read("PSALM23.PAK"), ReadFile(kSamples / "PSALM23.PAK"));
}

// A disk that fills up part-way through a sample: the part written is
// removed again, so the next run writes the sample whole instead of leaving
// a broken PAK "as it is".
TEST(SamplesCommand, ASampleThatCannotBeWrittenWholeIsNotLeftBehind) {
  TempDir d;
  InDirectory here(d.path);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 1000;  // less than any sample
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto full = RunKestrane({"samples"});
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(full.code, 1);
  EXPECT_EQ(full.out, "");
  for (const char* pak : kPaks)
    EXPECT_NE(full.err.find(std::string("kestrane: samples: ") + pak + ": File too large"),
              std::string::npos)
        << full.err;
  EXPECT_TRUE(fs::is_empty(d.path));

  auto again = RunKestrane({"samples"});
  EXPECT_EQ(again.code, 0) << again.err;
  for (const char* pak : kPaks) EXPECT_EQ(d.Read(pak), ReadFile(kSamples / pak)) << pak;
}

TEST(SamplesCommand, TakesNoArguments) {
  TempDir d;
  InDirectory here(d.path);
  auto r = RunKestrane({"samples", "WORD.PAK"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("takes no arguments"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(d.path));
}

// Installed, bin/kestrane finds share/kestrane/samples beside it; a build
// tree's program the copy kestrane-samples/ beside it; no other place (the
// source tree's path is in no binary).
TEST(SamplesCommand, LooksBesideTheInstalledProgramThenBesideTheBuiltOne) {
  TempDir prefix;
  const std::string exe = prefix.Path("bin/kestrane");
  EXPECT_EQ(cli::SamplesDirectory(exe), "");
  EXPECT_EQ(cli::SamplesDirectory(""), "");
  fs::create_directories(prefix.Path("bin/kestrane-samples"));
  EXPECT_EQ(fs::path(cli::SamplesDirectory(exe)), fs::path(prefix.Path("bin/kestrane-samples")));
  fs::create_directories(prefix.Path("share/kestrane/samples"));
  EXPECT_EQ(fs::path(cli::SamplesDirectory(exe)), fs::path(prefix.Path("share/kestrane/samples")));
}

}  // namespace
}  // namespace kestrane
