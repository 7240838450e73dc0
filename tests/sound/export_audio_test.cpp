// kestrane export --format audio: a sample PAK spoken into files that sox
// reads, named and listed in the PAK's order, their lengths the playlist's.
#include "cli/export_audio.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/cp437.hpp"
#include "cli/cli_run.hpp"
#include "pak/record.hpp"
#include "testkit.hpp"

namespace kestrane::cli::internal {
namespace {

std::string Sample(const char* name) {
  return std::string(KESTRANE_SOURCE_DIR) + "/samples/" + name;
}

// Returns what the command printed, without its trailing line ends. The exit status is dropped and
// a failed popen gives an empty string, so callers add 2>&1 or echo the status to see errors.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string Quoted(const std::string& path) {
  return "'" + path + "'";  // the test's own paths: no quote in them
}

struct Entry {
  long seconds;
  std::string title, file;
};

// After the header an entry is two lines, the #EXTINF line and the file name. The mark is 8
// characters long, so in "#EXTINF:12,John 3:16" the comma is at 10 and substr(8, 2) is the 12.
// Only the first comma splits, so a title may contain more.
std::vector<Entry> Playlist(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  // A playlist that cannot be opened leaves the line empty and fails here. The list then comes
  // back empty and the caller's size check stops the test.
  EXPECT_EQ(line, "#EXTM3U");
  std::vector<Entry> out;
  while (std::getline(in, line)) {
    Entry e;
    EXPECT_TRUE(line.starts_with("#EXTINF:")) << line;
    std::size_t comma = line.find(',');
    e.seconds = std::stol(line.substr(8, comma - 8));
    e.title = line.substr(comma + 1);
    std::getline(in, e.file);
    out.push_back(e);
  }
  return out;
}

// Reads the PAK without the exporter, to have an independent list to compare with. Bytes after the
// last whole record are ignored.
std::vector<std::string> ReferencesOf(const std::string& pak) {
  std::ifstream in(pak, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string bytes = ss.str();
  std::vector<std::string> out;
  for (std::size_t at = 0; at + pak::RecordLength <= bytes.size(); at += pak::RecordLength) {
    std::string ref =
        pak::DecodeRecord(std::string_view(bytes).substr(at, pak::RecordLength)).reference;
    // For a blank reference find_last_not_of gives npos, and npos + 1 is 0, so everything is
    // erased and the record is left out below.
    ref.erase(ref.find_last_not_of(' ') + 1);
    if (!ref.empty()) out.push_back(console::Cp437ToUtf8(ref));
  }
  return out;
}

TEST(ExportAudio, EveryCardAFileSoxReadsListedInPakOrder) {
  REQUIRE_TOOL_OR_SKIP("soxi");
  struct Case {
    const char* pak;
    std::vector<std::string> options;
    const char* ext;
    const char* type;
  };
  for (const auto& c :
       std::vector<Case>{{"WORD.PAK", {}, ".wav", "wav"},
                         {"PSALM23.PAK", {"--ogg", "--rate", "220"}, ".ogg", "vorbis"}}) {
    testkit::TempDir dir;
    const std::string out = dir.path + "/audio";
    std::vector<std::string> args = {"export", "--format", "audio"};
    // The options have to come before the PAK and the directory are appended, which end the
    // command line.
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(Sample(c.pak));
    args.push_back(out);
    auto r = testkit::RunKestrane(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string stem = std::string(c.pak).substr(0, std::string(c.pak).find('.'));
    auto list = Playlist(out + "/" + stem + ".m3u");
    auto refs = ReferencesOf(Sample(c.pak));
    ASSERT_EQ(list.size(), refs.size());
    double total = 0;
    long listed = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].title, refs[i]);
      // File numbers start at 1, and the number of cards is passed because it sets how many digits
      // they get.
      EXPECT_EQ(list[i].file, AudioFileStem(i + 1, refs.size(), refs[i]) + c.ext);
      const std::string file = Quoted(out + "/" + list[i].file);
      EXPECT_EQ(Shell("soxi -t " + file + " 2>&1"), c.type) << list[i].file;
      // The same sample rate is expected for both cases: --rate 220 concerns the speech and not
      // the samples.
      EXPECT_EQ(Shell("soxi -r " + file + " 2>&1"), "22050") << list[i].file;
      EXPECT_EQ(Shell("soxi -c " + file + " 2>&1"), "1") << list[i].file;
      double seconds = std::stod(Shell("soxi -D " + file + " 2>&1"));
      EXPECT_GT(seconds, 3.0) << list[i].file;  // a reference, a pause, a verse
      // The playlist holds whole seconds, so a rounded length may be off by half a second: 7.4
      // listed as 7 passes, 7.4 listed as 8 does not.
      EXPECT_LE(std::abs(seconds - list[i].seconds), 0.5) << list[i].file;
      total += seconds;
      listed += list[i].seconds;
    }
    EXPECT_LE(std::abs(total - listed), 0.5 * list.size());
    // Nothing else in the directory: no part-written file left behind.
    std::size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(out)) {
      ++files;
      EXPECT_FALSE(e.path().string().ends_with(".part")) << e.path();
    }
    // One file for each card, and the playlist.
    EXPECT_EQ(files, list.size() + 1);
  }
}

// The number is padded to the width of the total, with at least two digits: 3 of 30 is 03, 7 of
// 120 is 007, 1 of 5 is 01. A colon becomes a dot, and each of the other refused characters an
// underscore, so the six in a row give six. Trailing blanks go, and a reference of nothing but
// dots leaves the bare number.
TEST(ExportAudio, NamesAPhoneTakes) {
  EXPECT_EQ(AudioFileStem(3, 30, "John 3:16"), "03 John 3.16");
  EXPECT_EQ(AudioFileStem(7, 120, "1 Cor 13:4-7"), "007 1 Cor 13.4-7");
  EXPECT_EQ(AudioFileStem(1, 5, "a/b\\c?*<>|\"d   "), "01 a_b_c______d");
  EXPECT_EQ(AudioFileStem(2, 5, "..."), "02");
}

TEST(ExportAudio, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  for (const auto& c : std::vector<Case>{
           {{"export", "--format", "audio", "X.PAK"}, "a directory"},
           {{"export", "--ogg", "X.PAK"}, "go with --format audio"},
           {{"export", "--format", "audio", "--rate", "9", Sample("PSALM23.PAK"), "d"},
            "80 to 450"},
       }) {
    auto r = testkit::RunKestrane(c.args);
    // Code 2 is for a command line that is wrong in itself. The output path below that turns out
    // to be a plain file gives 1.
    EXPECT_EQ(r.code, 2) << c.args.back();
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  testkit::TempDir dir;
  dir.Write("file", "x");
  auto r = testkit::RunKestrane(
      {"export", "--format", "audio", Sample("PSALM23.PAK"), dir.Path("file")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("is not a directory"), std::string::npos) << r.err;
}

// The program maps espeak-ng, libsndfile and the sound libraries only when
// it speaks or plays: it links none of them, and the command that speaks
// finds the speech module beside the binary.
TEST(SpeechProgram, TheLibrariesAreLoadedOnlyToSpeak) {
  REQUIRE_TOOL_OR_SKIP("ldd");
  std::string linked = Shell("ldd '" + std::string(KESTRANE_BINARY) + "' 2>&1");
  // Shows that ldd really listed the libraries. Without it an error message from ldd would pass
  // the checks below, which only look for names that are absent.
  ASSERT_NE(linked.find("libc.so"), std::string::npos) << linked;
  for (const char* library : {"libespeak-ng", "libsndfile", "libpulse", "libasound"})
    EXPECT_EQ(linked.find(library), std::string::npos) << "the program links " << library;

  testkit::TempDir dir;
  // Run from the temporary directory, so the relative "out" is created there.
  std::string command = "cd '" + dir.path + "' && '" + KESTRANE_BINARY +
                        "' export --format audio '" + KESTRANE_SOURCE_DIR +
                        "/samples/PSALM23.PAK' out 2>&1";
  std::string said = Shell(command);
  EXPECT_NE(said.find("6 cards spoken"), std::string::npos) << said;
  EXPECT_TRUE(dir.Exists("out/PSALM23.m3u")) << said;

  // study loads it too, to refuse a voice that is not installed before the
  // screen starts.
  said = Shell("cd '" + dir.path + "' && '" + KESTRANE_BINARY +
               "' study --listen --voice no-such-voice </dev/null 2>&1; echo rc=$?");
  EXPECT_NE(said.find("no voice no-such-voice is installed"), std::string::npos) << said;
  // Shell drops the exit status, so the command line prints it as text to be found here.
  EXPECT_NE(said.find("rc=2"), std::string::npos) << said;
}

}  // namespace
}  // namespace kestrane::cli::internal
