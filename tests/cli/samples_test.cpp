// The sample PAKs shipped in samples/: every record well formed, each the
// same as importing its source, and a sample drilled from the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.hpp"
#include "pak/record.hpp"
#include "testkit.hpp"

namespace kestrane {
namespace {

namespace fs = std::filesystem;
using testkit::RunKestrane;

const fs::path kSamples = fs::path(KESTRANE_SOURCE_DIR) / "samples";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<fs::path> Files(const fs::path& dir, const std::string& ext) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ext) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The verses of a source, in order: "reference<TAB>verse" lines.
std::vector<std::pair<std::string, std::string>> SourceCards(const fs::path& tsv) {
  std::vector<std::pair<std::string, std::string>> cards;
  std::istringstream in(ReadFile(tsv));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    auto tab = line.find('\t');
    cards.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return cards;
}

TEST(Samples, EveryRecordOfEverySampleIsWellFormed) {
  auto paks = Files(kSamples, ".PAK");
  ASSERT_GE(paks.size(), 3u);
  for (const auto& path : paks) {
    SCOPED_TRACE(path.filename().string());
    std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 0u);
    ASSERT_EQ(bytes.size() % 441, 0u);
    ASSERT_LE(bytes.size() / 441, 120u);  // all of it fits the card table
    auto source = SourceCards(kSamples / "src" / (path.stem().string() + ".tsv"));
    ASSERT_EQ(source.size(), bytes.size() / 441);

    for (std::size_t n = 0; n < bytes.size() / 441; ++n) {
      std::string record = bytes.substr(n * 441, 441);
      SCOPED_TRACE("record " + std::to_string(n + 1) + ": " + record.substr(0, 15));
      for (int sep : {16, 87, 158, 229, 300, 371}) EXPECT_EQ(record[sep - 1], '\\') << sep;
      for (unsigned char c : record) ASSERT_TRUE(c >= 32 && c < 127) << "byte " << int(c);
      EXPECT_NE(record[0], ' ');
      EXPECT_EQ(Trimmed(record.substr(0, 15)), source[n].first);

      // The used lines come first, start with a word and are filled as far
      // as whole words go: the next line's first word would not have fitted.
      std::vector<std::string> lines;
      for (int k = 0; k < 6; ++k) lines.push_back(Trimmed(record.substr(16 + 71 * k, 70)));
      while (!lines.empty() && lines.back().empty()) lines.pop_back();
      ASSERT_FALSE(lines.empty());
      std::string joined;
      for (std::size_t k = 0; k < lines.size(); ++k) {
        ASSERT_FALSE(lines[k].empty()) << "an empty line inside the verse";
        EXPECT_NE(lines[k][0], ' ');
        if (k + 1 < lines.size()) {
          std::string next = lines[k + 1].substr(0, lines[k + 1].find(' '));
          EXPECT_GT(lines[k].size() + 1 + next.size(), 70u) << "line " << k + 1;
        }
        joined += (k ? " " : "") + lines[k];
      }
      // Joined again with single blanks, the lines are the verse: no word
      // was split or lost at a line end.
      EXPECT_EQ(joined, source[n].second);
    }
  }
}

TEST(Samples, AreExactlyWhatImportMakesOfTheirSources) {
  testkit::TempDir dir;
  auto sources = Files(kSamples / "src", ".tsv");
  ASSERT_EQ(sources.size(), Files(kSamples, ".PAK").size());
  for (const auto& src : sources) {
    std::string pak = src.stem().string() + ".PAK";
    auto r = RunKestrane({"import", src.string(), dir.Path(pak)});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dir.Read(pak), ReadFile(kSamples / pak)) << pak;
  }
}

TEST(Samples, TheShortSampleLoadsAndDrillsFromTheMenu) {
  testkit::Bench b;
  std::string bytes = ReadFile(kSamples / "START.PAK");
  b.dir.Write("START.PAK", bytes);
  b.hp.Keys({"1"}).Type("start.pak\r").Keys({"1"});
  for (int i = 0; i < 5; ++i) b.hp.Keys({" ", "1"});  // look, then "correct"
  b.hp.Keys({"z"});                                   // the end box
  b.RunFromMenu();
  ASSERT_TRUE(b.scriptEnded) << b.Dump();

  const auto& st = b.program.st;
  ASSERT_EQ(st.CardCount, 5);
  for (int c = 1; c <= 5; ++c)
    EXPECT_EQ(st.CardTable[static_cast<std::size_t>(c)],
              pak::DecodeRecord(std::string_view(bytes).substr((c - 1) * 441, 441)));
  EXPECT_EQ(b.dir.Read("SCORE.DAT"), "\"12-21-2026\",\"14:05:33\",\"START\",\"R--V\",5,100\r\n");
}

}  // namespace
}  // namespace kestrane
