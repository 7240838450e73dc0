// progress --map: references through the Bible library's book names, the
// chart as a golden text, the CSV and the picture.
#include "cli/progress_map.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pak/record.hpp"
#include "recall/recall_fixture.hpp"
#include "study/schedule.hpp"
#include "testkit.hpp"

namespace kestrane::cli {
namespace {

const text::Engine& Engine() {
  auto e = text::Load();
  if (!e) throw std::runtime_error(e.error().what);
  return **e;
}

TEST(BibleMap, ReferencesLandInTheirChapterWhateverTheSpelling) {
  const auto books = Engine().bibleBooks();
  ASSERT_EQ(books.size(), 66U);
  EXPECT_EQ(books[18].name, "Ps");
  EXPECT_EQ(books[18].chapterVerses.size(), 150U);
  EXPECT_EQ(books[45].name, "1 Cor");
  struct Case {
    const char* reference;
    std::vector<std::array<int, 4>> spans;  // book, chapter, first, last verse
  } cases[] = {
      {"Ps 23", {{18, 23, 1, 6}}},
      {"PSALM 23:1", {{18, 23, 1, 1}}},
      {"Psalms 23:1", {{18, 23, 1, 1}}},
      {"psa 23:6", {{18, 23, 6, 6}}},
      {"John 3:16-18", {{42, 3, 16, 18}}},
      {"1 Cor 13:4", {{45, 13, 4, 4}}},
      {"Rom 8:38-9:1", {{44, 8, 38, 39}, {44, 9, 1, 1}}},
      {"23:1", {}},       // no book: never Genesis
      {"GODS LOVE", {}},  // no verse at all
      {"Ps 151:1", {}},   // past the book's end, not into Proverbs
      {"Ps 23:7", {}},    // past the chapter's end
      {"ps 23 1", {}},    // read as chapter 231
  };
  for (const auto& c : cases) {
    std::vector<std::array<int, 4>> got;
    for (const auto& s : Engine().referenceSpans(c.reference))
      got.push_back({s.book, s.chapter, s.firstVerse, s.lastVerse});
    EXPECT_EQ(got, c.spans) << c.reference;
  }
}

std::string Line(const char* date, const char* pak, const char* ref, const char* grade) {
  return std::string("\"") + date + "\",\"09:00:00\",\"" + pak + "\",\"" + ref + "\",\"R--V\",\"" +
         grade + "\",7\r\n";
}

std::string Pak(const std::vector<std::string>& refs) {
  std::string bytes;
  for (const auto& r : refs) bytes += pak::EncodeRecord(testkit::Verse(r, "Words of the verse."));
  return bytes;
}

// Psalm 23 over two PAKs and three spellings, a verse of John, a whole
// psalm on one card and a card that names no verse.
struct MapFixture {
  testkit::TempDir dir;
  std::vector<study::StudyCard> cards;
  long today = study::DayNumber(2027, 1, 10);
  MapFixture() {
    std::string a = Pak({"Ps 23:1", "Ps 23:2", "Ps 23:3"});
    std::string b =
        Pak({"PSALM 23:1", "Psalms 23:4", "Ps 23:5", "John 3:16", "Ps 117", "GODS LOVE"});
    cards = study::CardsOfPak("A.PAK", a);
    auto more = study::CardsOfPak("B.PAK", b);
    cards.insert(cards.end(), more.begin(), more.end());
    std::string log;
    // PSALM 23:1 in B.PAK memorised: Ps 23:1 of A.PAK, never asked, is the same verse.
    for (const char* d : {"2026-11-01", "2026-11-04", "2026-11-14", "2026-12-10"})
      log += Line(d, "B.PAK", "PSALM 23:1", "easy");
    log += Line("2027-01-09", "A.PAK", "Ps 23:2", "good");       // learning
    log += Line("2027-01-09", "B.PAK", "Psalms 23:4", "again");  // due today
    log += Line("2027-01-01", "B.PAK", "Ps 117", "good");
    log += Line("2027-01-03", "B.PAK", "Ps 117", "good");  // known, both verses
    dir.Write("REVIEW.DAT", log);
  }
  std::vector<ProgressRow> Rows() const {
    return ProgressRows(cards, study::ReplayLog(dir.Path("REVIEW.DAT")));
  }
  BibleMap Map(bool all = false) const { return BuildMap(Rows(), today, all, Engine()); }
};

// The chart against its golden text (KESTRANE_UPDATE_GOLDEN=1 writes it).
TEST(BibleMap, TheChartOfASmallFixtureIsItsGoldenText) {
  MapFixture f;
  const std::string shown = MapText(f.Map(), false);
  const std::string path = std::string(KESTRANE_SOURCE_DIR) + "/tests/recall/progress_map.txt";
  const char* update = std::getenv("KESTRANE_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") std::ofstream(path, std::ios::binary) << shown;
  std::ifstream in(path, std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(golden.str(), shown);
}

TEST(BibleMap, OneVerseOfTwoPaksAndSpellingsIsOneVerseOfOneCell) {
  MapFixture f;
  BibleMap map = f.Map();
  ASSERT_EQ(map.books.size(), 2U);  // Ps and John, in canonical order
  EXPECT_EQ(map.books[0].name, "Ps");
  EXPECT_EQ(map.books[1].name, "John");
  EXPECT_EQ(map.offMap, 1);
  const ChapterCell& ps23 = map.books[0].chapters[22];
  EXPECT_EQ(ps23.verses, 6);
  // 23:1 memorised (twice on cards), 23:2 learning, 23:3 and 23:5 new, 23:4 due.
  std::array<int, VerseStates> want{2, 1, 0, 1, 1};
  EXPECT_EQ(ps23.counts, want);
  EXPECT_EQ(ps23.Main(), VerseState::New);
  const ChapterCell& ps117 = map.books[0].chapters[116];
  EXPECT_EQ(ps117.OnCards(), ps117.verses);
  EXPECT_EQ(ps117.Main(), VerseState::Known);
  EXPECT_EQ(f.Map(true).books.size(), 66U);

  std::string csv = MapCsv(map);
  EXPECT_NE(csv.find("\nPs,23,6,5,2,1,0,1,1\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\nPs,117,2,2,0,0,2,0,0\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\nJohn,3,36,1,1,0,0,0,0\n"), std::string::npos) << csv;
  // In colour each cell is a shade in its state's colour.
  std::string coloured = MapText(map, true);
  EXPECT_NE(coloured.find("\x1b[92m\xE2\x96\x88\x1b[0m"), std::string::npos);  // Ps 117
  EXPECT_NE(coloured.find("\x1b[37m\xE2\x96\x92\x1b[0m"), std::string::npos);  // Ps 23
}

// Psalm 119 with long verses (four lines of text each) learnt line by line
// as a passage: a verse whose own card was never graded counts by its line
// cards, the least advanced of them (learning once one is graded), due
// today when one is; a verse whose own card was graded keeps its state.
TEST(BibleMap, ALongVerseLearntOnlyByItsLinesCountsByThem) {
  auto longVerse = [](const std::string& reference) {
    pak::ScriptureCard card;
    card.reference = pak::Fit(reference, pak::ReferenceLength);
    for (std::size_t i = 0; i < 4; ++i)
      card.lines[i] = pak::Fit("line " + std::to_string(i + 1) + " of " + reference, 70);
    return pak::EncodeRecord(card);
  };
  std::string bytes;
  for (int v = 1; v <= 5; ++v) bytes += longVerse("Ps 119:" + std::to_string(v));
  bytes += Pak({"Ps 119:6"});
  testkit::TempDir dir;
  dir.Write("PS.PAK", bytes);
  auto line = [](int verse, int n) {
    return "Ps 119:" + std::to_string(verse) + " \xE2\x80\x94 line " + std::to_string(n);
  };
  std::string log;
  auto known = [&](const std::string& ref) {  // two goods a week before today
    log += Line("2027-01-01", "PS.PAK", ref.c_str(), "good");
    log += Line("2027-01-03", "PS.PAK", ref.c_str(), "good");
  };
  for (int n = 1; n <= 3; ++n) known(line(1, n));
  log += Line("2027-01-09", "PS.PAK", line(1, 4).c_str(), "good");  // 119:1 learning
  for (int n = 1; n <= 2; ++n) known(line(2, n));                   // 119:2 lines 3-4 new
  for (int n = 1; n <= 4; ++n) known(line(3, n));
  log += Line("2027-01-09", "PS.PAK", line(3, 2).c_str(), "again");  // 119:3 due today
  for (const char* d : {"2026-11-01", "2026-11-04", "2026-11-14", "2026-12-10"})
    log += Line(d, "PS.PAK", "Ps 119:4", "easy");                    // memorised itself
  log += Line("2027-01-09", "PS.PAK", line(4, 1).c_str(), "again");  // its line due: no matter
  known("Ps 119:6");                                                 // 119:5 never asked
  dir.Write("REVIEW.DAT", log);

  const auto cards = study::CardsOfPak("PS.PAK", bytes);
  const study::Schedule schedule = study::ReplayLog(dir.Path("REVIEW.DAT"));
  const long today = study::DayNumber(2027, 1, 10);
  const BibleMap map =
      BuildMap(ByLineCards(ProgressRows(cards, schedule), cards, schedule), today, false, Engine());
  // New 119:5; learning 119:1 and 119:2; known 119:6; memorised 119:4; due 119:3.
  EXPECT_EQ(map.books.at(0).chapters.at(118).counts, (std::array<int, VerseStates>{1, 2, 1, 1, 1}));
  // Counted by the verse's own cards alone, four of the six were new.
  const BibleMap byOwn = BuildMap(ProgressRows(cards, schedule), today, false, Engine());
  EXPECT_EQ(byOwn.books.at(0).chapters.at(118).counts[0], 4);

  // progress --map counts them so (by today's clock, which leaves the new alone).
  console::FileSystem fs(dir.path);
  std::ostringstream out, err;
  ASSERT_EQ(ProgressCommand({"--map", "--csv"}, out, err, fs), 0) << err.str();
  EXPECT_NE(out.str().find("\nPs,119,176,6,1,"), std::string::npos) << out.str();
}

// Tags of an XML text, checked to nest; every <g class="chapter"> counted
// per book.
std::map<std::string, std::set<int>> ChaptersOfSvg(const std::string& svg) {
  std::map<std::string, std::set<int>> out;
  std::vector<std::string> open;
  for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
    std::size_t end = svg.find('>', at);
    EXPECT_NE(end, std::string::npos);
    if (end == std::string::npos) break;
    std::string tag = svg.substr(at + 1, end - at - 1);
    if (tag[0] == '?') continue;
    if (tag[0] == '/') {
      EXPECT_FALSE(open.empty());
      if (open.empty()) break;
      EXPECT_EQ(open.back(), tag.substr(1));
      open.pop_back();
      continue;
    }
    std::string name = tag.substr(0, tag.find_first_of(" /"));
    if (tag.back() != '/') open.push_back(name);
    if (name == "g" && tag.find("class=\"chapter\"") != std::string::npos) {
      auto value = [&](const std::string& attr) {
        std::size_t p = tag.find(attr + "=\"") + attr.size() + 2;
        return tag.substr(p, tag.find('"', p) - p);
      };
      EXPECT_TRUE(out[value("data-book")].insert(std::stoi(value("data-chapter"))).second);
    }
  }
  EXPECT_TRUE(open.empty());
  return out;
}

TEST(BibleMap, ThePictureHasACellForEveryChapterOfItsBooks) {
  MapFixture f;
  auto chapters = ChaptersOfSvg(MapSvg(f.Map()));
  ASSERT_EQ(chapters.size(), 2U);
  EXPECT_EQ(chapters["Ps"].size(), 150U);
  EXPECT_EQ(*chapters["Ps"].rbegin(), 150);
  EXPECT_EQ(chapters["John"].size(), 21U);
}

TEST(BibleMap, TheCommandWritesThePictureAndRefusesToOverwriteThePrograms) {
  MapFixture f;
  f.dir.Write("A.PAK", Pak({"Ps 23:1", "Ps 23:2"}));
  console::FileSystem fs(f.dir.path);
  const std::string svg = f.dir.Path("map.svg");
  std::ostringstream out, err;
  ASSERT_EQ(ProgressCommand({"--map", "--svg", svg}, out, err, fs), 0) << err.str();
  auto chapters = ChaptersOfSvg(f.dir.Read("map.svg"));
  EXPECT_EQ(chapters["Ps"].size(), 150U);
  for (std::vector<std::string> bad : {std::vector<std::string>{"--map", "--chart"},
                                       {"--svg", f.dir.Path("A.PAK")},
                                       {"--svg", f.dir.Path("review.dat")},
                                       {"--map", "--csv", "--svg", svg},
                                       {"--all"},
                                       {"--svg"}}) {
    std::ostringstream o, e;
    EXPECT_EQ(ProgressCommand(bad, o, e, fs), 2) << bad.back();
    EXPECT_NE(e.str().find(ProgressUsage), std::string::npos);
  }
  EXPECT_EQ(f.dir.Read("A.PAK"), Pak({"Ps 23:1", "Ps 23:2"}));
}

}  // namespace
}  // namespace kestrane::cli
