// Logs whose names hold something other than a log (a link to nothing, a
// pipe, a device, a directory, another user's link) and logs of any shape:
// refused at once with their name and what they are, or read in bounded
// memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "storage/line_log.hpp"
#include "study/review_log.hpp"
#include "study/schedule.hpp"
#include "testkit.hpp"

namespace kestrane::study {
namespace {

using testkit::TempDir;

const std::string kGood =
    "\"2026-12-24\",\"09:05:03\",\"WORD.PAK\",\"JOHN 3:16\",\"V--R\",\"good\",7\r\n";

// The failure's detail, or "" when `f` raised none.
std::string Refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const console::Failure& e) {
    return std::to_string(e.number) + " " + e.detail;
  }
  return "";
}

TEST(HostileLog, EveryOtherKindOfNameIsRefusedAtOnceWithWhatItIs) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&, const std::string&)> make;
    const char* said;
  };
  const Case cases[] = {
      {"a link to nothing",
       [](const TempDir&, const std::string& p) { ASSERT_EQ(::symlink("gone", p.c_str()), 0); },
       "is a link to nothing"},
      {"a pipe",
       [](const TempDir&, const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "is a pipe"},
      {"a link to a device",
       [](const TempDir&, const std::string& p) {
         ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0);
       },
       "is a device"},
      {"a directory",
       [](const TempDir&, const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); },
       "is a directory"},
  };
  for (const auto& c : cases) {
    for (std::string name : {std::string(ReviewLogName), std::string("SCORE.DAT")}) {
      SCOPED_TRACE(c.what + (" as " + name));
      TempDir d;
      const std::string path = d.Path(name);
      c.make(d, path);
      const auto start = std::chrono::steady_clock::now();
      const std::string expected = "75 " + name + " " + c.said;
      EXPECT_EQ(Refusal([&] { console::AppendLine(path, name, kGood); }).rfind(expected, 0), 0u);
      if (name == ReviewLogName) {  // the log that is read as well
        EXPECT_EQ(
            Refusal([&] { ForEachLogLine(path, [](std::string_view) {}); }).rfind(expected, 0), 0u);
        EXPECT_EQ(Refusal([&] { ReplayLog(path); }).rfind(expected, 0), 0u);
      }
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
  }
}

TEST(HostileLog, ALinkIsFollowedOnlyWhenTheRunningUserOrRootMadeIt) {
  TempDir d;
  d.Write("real.log", kGood);
  const std::string link = d.Path("REVIEW.DAT");
  ASSERT_EQ(::symlink("real.log", link.c_str()), 0);
  console::AppendLine(link, "REVIEW.DAT", kGood);
  EXPECT_EQ(d.Read("real.log"), kGood + kGood);

  if (::geteuid() != 0) return;  // only root can give a link to another user
  ASSERT_EQ(::lchown(link.c_str(), 65533, 65533), 0);
  const std::string said = Refusal([&] { console::AppendLine(link, "REVIEW.DAT", kGood); });
  EXPECT_NE(said.find("REVIEW.DAT is a link of uid 65533's"), std::string::npos) << said;
  EXPECT_NE(Refusal([&] { ReplayLog(link); }).find("link of uid 65533's"), std::string::npos);
  EXPECT_EQ(d.Read("real.log"), kGood + kGood);
}

// A line longer than any the log holds is skipped, whichever way the log
// is read, and memory stays bounded.
TEST(HostileLog, ALineTooLongIsSkippedAndTheLinesAroundItCount) {
  TempDir d;
  const std::string path = d.Path("REVIEW.DAT");
  std::string log;
  for (int i = 0; i < 3; ++i) log += kGood;
  log += std::string(3 << 20, 'x') + "\r\n";  // 3 MiB in one line
  for (int i = 0; i < 3; ++i) log += kGood;
  log += std::string(1 << 20, '\0');  // a cut last line of NULs
  d.Write("REVIEW.DAT", log);
  std::vector<std::size_t> lengths;
  ForEachLogLine(path, [&](std::string_view l) { lengths.push_back(l.size()); });
  EXPECT_EQ(lengths, std::vector<std::size_t>(6, kGood.size() - 1));
  for (std::size_t threads : {1, 3}) {
    SCOPED_TRACE(threads);
    ReplayCounts counts;
    ReplaySplit split{threads, 64 << 10};
    ReplayLog(path, {}, &counts, &split);
    EXPECT_EQ(counts.lines, 6u);
    EXPECT_EQ(counts.damaged, 0u);
  }
}

// The whole program on a REVIEW.DAT that is a pipe nobody writes: refused
// at once, not waiting in open.
TEST(HostileLog, DueOnAPipeEndsAtOnceWithTheRefusal) {
  TempDir d;
  ASSERT_EQ(::mkfifo(d.Path("REVIEW.DAT").c_str(), 0644), 0);
  d.Write("WORD.PAK", std::string(441, ' '));
  const std::string command =
      "cd '" + d.path + "' && timeout -s KILL 10 '" + testkit::Binary() + "' due 2>&1";
  const auto start = std::chrono::steady_clock::now();
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = ::pclose(p);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << out;
  EXPECT_NE(out.find("REVIEW.DAT is a pipe"), std::string::npos) << out;
}

}  // namespace
}  // namespace kestrane::study
