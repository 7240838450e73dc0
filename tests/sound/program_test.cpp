// The program maps espeak-ng, libsndfile and the sound libraries only when
// it speaks or plays: it links none of them, and the command that speaks
// finds the speech module beside the binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "testkit.hpp"

namespace kestrane {
namespace {

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

TEST(SpeechProgram, TheLibrariesAreLoadedOnlyToSpeak) {
  REQUIRE_TOOL_OR_SKIP("ldd");
  std::string linked = Output("ldd '" + std::string(KESTRANE_BINARY) + "' 2>&1");
  ASSERT_NE(linked.find("libc.so"), std::string::npos) << linked;
  // Nor the maths library: the drill program does not map it at start-up.
  for (const char* library : {"libespeak-ng", "libsndfile", "libpulse", "libasound", "libm.so"})
    EXPECT_EQ(linked.find(library), std::string::npos) << "the program links " << library;

  testkit::TempDir dir;
  std::string command = "cd '" + dir.path + "' && '" + KESTRANE_BINARY +
                        "' export --format audio '" + KESTRANE_SOURCE_DIR +
                        "/samples/PSALM23.PAK' out 2>&1";
  std::string said = Output(command);
  EXPECT_NE(said.find("6 cards spoken"), std::string::npos) << said;
  EXPECT_TRUE(dir.Exists("out/PSALM23.m3u")) << said;
}

}  // namespace
}  // namespace kestrane
