// The line a long import draws on a terminal: one line, rewritten in place
// as each PAK is begun, never wider than the terminal, wiped before the
// summary; nothing of it when the errors go to a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty.hpp"

namespace kestrane::scenarios {
namespace {

using testkit::TempDir;

const std::vector<std::string> Import = {KESTRANE_BINARY, "import",        "--bible",
                                         "KJV",           "--per-chapter", "Ps 1; Ps 2; Ps 3"};

TEST(ImportProgress, OneLineRewrittenInPlaceOnATerminalAndWipedBeforeTheSummary) {
  TempDir dir;
  PtyProgram p(Launch{dir.path, Import, {}, {}});
  auto status = p.WaitExit(std::chrono::seconds(60));
  ASSERT_TRUE(status) << p.screen().Dump();
  ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << p.screen().Dump() << " (Debian package sword-text-kjv)";
  const std::string& out = p.transcript();
  // Every update starts at the line's start and fills 79 columns exactly.
  std::vector<std::string> updates;
  const std::string mark = "\rkestrane: import: ";
  for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1))
    updates.push_back(out.substr(at + 1, out.find('\r', at + 1) - at - 1));
  const std::vector<std::string> want = {"kestrane: import: 1 PAK, now PS1.PAK",
                                         "kestrane: import: 2 PAKs, now PS2.PAK",
                                         "kestrane: import: 3 PAKs, now PS3.PAK"};
  ASSERT_EQ(updates.size(), want.size()) << out;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(updates[i], want[i] + std::string(79 - want[i].size(), ' '));
    EXPECT_EQ(updates[i].find('\n'), std::string::npos);
  }
  // Wiped, and the summary on the same row from its first column.
  const std::string wipe = "\r" + std::string(79, ' ') + "\r";
  const std::size_t wiped = out.find(wipe);
  ASSERT_NE(wiped, std::string::npos) << out;
  EXPECT_EQ(out.compare(wiped + wipe.size(), 6, "Added "), 0) << out;
  EXPECT_FALSE(p.screen().Has("PAKs, now")) << p.screen().Dump();
  EXPECT_EQ(p.screen().Row(1).rfind("Added 26 cards", 0), 0u) << p.screen().Dump();
  EXPECT_TRUE(dir.Exists("PS3.PAK"));
}

TEST(ImportProgress, NoneWhenTheErrorsGoToAFile) {
  TempDir dir;
  std::string command;
  for (const auto& a : Import) command += "'" + a + "' ";
  PtyProgram p(Launch{dir.path, {"/bin/sh", "-c", command + "2> errors.txt"}, {}, {}});
  auto status = p.WaitExit(std::chrono::seconds(60));
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << p.screen().Dump();
  EXPECT_EQ(dir.Read("errors.txt"), "");
  EXPECT_EQ(p.transcript().find("PAKs, now"), std::string::npos) << p.transcript();
  EXPECT_TRUE(p.screen().Has("Added 26 cards")) << p.screen().Dump();
}

}  // namespace
}  // namespace kestrane::scenarios
