// Every byte an import writes, over a large file of every kind of line:
// the PAKs, what it prints, its exit codes. The reader reuses its room from
// card to card, so a card must never keep anything of the one before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/card_text.hpp"
#include "cli_run.hpp"
#include "testkit.hpp"

namespace kestrane {
namespace {

using testkit::RunKestrane;
using testkit::TempDir;

// The same lines on every machine.
class Lines {
 public:
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::size_t Below(std::size_t n) { return Next() % n; }

  std::string Words(std::size_t columns) {
    static const char* words[] = {
        "the",   "LORD",      "is",      "my",     "shepherd;", "I",      "shall", "not",
        "want.", "He",        "maketh",  "me",     "to",        "lie",    "down",  "in",
        "green", "pastures:", "leadeth", "beside", "still",     "waters."};
    std::string s;
    while (s.size() < columns) {
      if (!s.empty()) s += Below(9) ? " " : "   ";
      s += words[Below(std::size(words))];
    }
    return s;
  }

  // One line of the file (or a quoted record of more than one line).
  std::string Line(int n) {
    const std::string ref = "Card " + std::to_string(Below(400));
    switch (Below(24)) {
      case 0:
        return "";
      case 1:
        return "# a comment";
      case 2:
        return ref + "\t" + Words(10 + Below(20)) + "\r";
      case 3:
        return "\"" + ref + "\"\t\"" + Words(20) + "\t\"\"quoted\"\"\n" + Words(30) + "\"";
      case 4:
        return ref + "\t" + Words(20) + "<br>" + Words(10) + "<BR />" + Words(5) + "<b>x</b>";
      case 5:
        return ref +
               "\tcaf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D \xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF"
               "\xCF\x82 " +
               Words(10);
      case 6:
        return ref + "\tcaf\xE9 in Windows-1252";
      case 7:
        return "Philippians " + std::to_string(Below(4) + 1) + ":13\t" + Words(40);
      case 8:
        return "Abcdefghijklmnopq 1:" + std::to_string(n) + "\t" + Words(10);
      case 9:
        return "\t" + Words(10);
      case 10:
        return ref + "\t ";
      case 11:
        return ref + "\t" + Words(10) + "\tthird";
      case 12:
        return "Ps 1:1;" + std::to_string(n) + "\t" + Words(15);
      case 13:
        return ref + "\t" + Words(500);
      case 14:
        return ref + "\tword " + std::string(75, 'x');
      case 15:
        return ref + "\t" + Words(60 + Below(300)) + "   ";
      case 16:
        return ref + "\ta\n\n\nb";
      case 17:
        return ref;
      default:
        return ref + "\t" + Words(5 + Below(400));
    }
  }

 private:
  std::uint64_t state_ = 24;
};

std::uint64_t Fnv1a(std::uint64_t h, const std::string& bytes) {
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
  return h;
}

std::string Replaced(std::string s, const std::string& what, const std::string& with) {
  for (std::size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += with.size())
    s.replace(at, what.size(), with);
  return s;
}

// Recorded from the reader that built a new card for every line; a change
// here is a change of what users get. Each import goes into its own PAK but
// the last two, which add to the first (updates, and a PAK that fills up).
TEST(ImportDigest, AFileOfEveryKindOfLineWritesTheSameBytes) {
  TempDir dir;
  Lines lines;
  std::vector<std::string> files;
  std::string all;
  for (int f = 0; f < 24; ++f) {
    std::string text;
    for (int k = 0; k < 90; ++k) text += lines.Line(f * 90 + k) + "\n";
    files.push_back(text);
    all += text;
  }
  files.push_back(all);
  files.push_back(all);
  std::uint64_t h = 14695981039346656037ULL;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::string name = "cards" + std::to_string(f) + ".txt";
    const std::string pak = f < 24 ? "P" + std::to_string(f) + ".PAK" : "P0.PAK";
    dir.Write(name, files[f]);
    auto r = RunKestrane({"import", dir.Path(name), dir.Path(pak)});
    h = Fnv1a(h, Replaced(std::to_string(r.code) + "\n" + r.out + r.err, dir.path, "DIR"));
    h = Fnv1a(h, dir.Read(pak));
  }
  EXPECT_EQ(h, 4434305738491509730ULL);
}

// Each card, or refusal, as one line of text.
std::string Shown(const cli::ImportedCard& c) {
  std::string s = std::to_string(c.line) + " " + c.card.reference;
  for (const auto& l : c.card.lines) s += "|" + l;
  s += "|" + c.shortenedFrom;
  for (const auto& a : c.approximated) s += "|" + a.original + ">" + a.replacement;
  return s;
}

// A pipe gives a few bytes at a time: lines and quoted fields cut anywhere
// read as the whole file does.
TEST(ImportDigest, AFileReadAFewBytesAtATimeGivesTheSameCards) {
  Lines lines;
  std::string text;
  for (int k = 0; k < 3000; ++k) text += lines.Line(k) + "\n";
  std::vector<std::string> whole;
  auto parsed = cli::ParseCards(text, false);
  for (const auto& c : parsed.cards) whole.push_back(Shown(c));
  for (const auto& r : parsed.refused) whole.push_back(std::to_string(r.line) + " " + r.reason);

  std::string_view rest = text;
  Lines sizes;
  cli::CardReader reader(
      [&](char* buffer, std::size_t size) {
        std::size_t n = std::min({size, rest.size(), 1 + sizes.Below(13)});
        std::copy_n(rest.data(), n, buffer);
        rest.remove_prefix(n);
        return n;
      },
      false);
  std::vector<std::string> cards, refused;
  const cli::ImportedCard* card = nullptr;
  std::optional<cli::RefusedCard> refusal;
  while (reader.Next(card, refusal)) {
    if (card) cards.push_back(Shown(*card));
    if (refusal) refused.push_back(std::to_string(refusal->line) + " " + refusal->reason);
  }
  cards.insert(cards.end(), refused.begin(), refused.end());
  ASSERT_GT(parsed.cards.size(), 1000u);
  EXPECT_EQ(cards, whole);
}

}  // namespace
}  // namespace kestrane
