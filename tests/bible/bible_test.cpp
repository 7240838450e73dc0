// Verses from the installed Bibles (Debian: sword-text-kjv, sword-text-web,
// libsword-dev): the exact texts, the order, the references on the cards,
// the verses too long for a card and the words on either side of a note.
#include <gtest/gtest.h>
#include <listkey.h>
#include <swmgr.h>
#include <swmodule.h>
#include <versekey.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "bible/text_engine.hpp"
#include "cli/card_text.hpp"
#include "cli/cli_run.hpp"
#include "pak/fit_card.hpp"
#include "pak/record.hpp"
#include "testkit.hpp"
#include "text/engine.hpp"

namespace kestrane {
namespace {

using testkit::RunKestrane;
using testkit::TempDir;
using testkit::TextEngine;

// The Bibles these tests read must be there: a missing one fails, naming
// its package.
void RequireBibles() {
  // The first element spells out std::pair so that the list's type can be deduced; the second is
  // converted to it.
  for (auto [name, package] : {std::pair{"KJV", "sword-text-kjv"}, {"WEB", "sword-text-web"}})
    ASSERT_TRUE(TextEngine().findBible(name))
        << "the " << name << " Bible module is not installed (Debian package " << package << ")";
}

// Fields are padded with blanks on the right, so only trailing blanks go. Leading ones stay, and a
// field of nothing but blanks becomes empty.
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct Card {
  std::string reference;
  std::string text;  // the used lines joined with blanks
};

// Decodes a PAK's bytes in steps of 441, one record each. A shorter tail is ignored: 1000 bytes
// give the records at 0 and 441, and the last 118 bytes are dropped. Empty input gives no cards.
std::vector<Card> Cards(const std::string& bytes) {
  std::vector<Card> out;
  for (std::size_t at = 0; at + 441 <= bytes.size(); at += 441) {
    auto c = pak::DecodeRecord(std::string_view(bytes).substr(at, 441));
    Card card{Trimmed(c.reference), ""};
    for (const auto& l : c.lines) {
      std::string t = Trimmed(l);
      // Unused lines are skipped before joining, so they leave no double or trailing blanks in the
      // text the tests compare.
      if (!t.empty()) card.text += (card.text.empty() ? "" : " ") + t;
    }
    out.push_back(card);
  }
  return out;
}

// Keeps order and duplicates, so comparing the result with a list checks the sequence of cards and
// not just which ones are there.
std::vector<std::string> References(const std::vector<Card>& cards) {
  std::vector<std::string> out;
  for (const auto& c : cards) out.push_back(c.reference);
  return out;
}

// Each case goes through the import command and is read back from the PAK it wrote. Between them
// they cover a module name in lower case, long and short book names, ranges that cross a chapter
// or a book, and a list given out of order: 1 Corinthians, Song, Romans comes back as Song,
// Romans, 1 Corinthians.
TEST(Bible, VersesComeInBibleOrderWithTheirExactText) {
  RequireBibles();
  TempDir dir;
  struct Case {
    std::string bible, references;
    std::vector<std::string> cards;
    std::string firstText;
  };
  for (const auto& c : std::vector<Case>{
           {"KJV",
            "John 3:16",
            {"John 3:16"},
            "For God so loved the world, that he gave his only begotten Son, that whosoever "
            "believeth in him should not perish, but have everlasting life."},
           {"kjv",
            "Ps 23",
            {"Ps 23:1", "Ps 23:2", "Ps 23:3", "Ps 23:4", "Ps 23:5", "Ps 23:6"},
            "The LORD is my shepherd; I shall not want."},
           {"KJV",
            "Philippians 4:13",
            {"Phil 4:13"},
            "I can do all things through Christ which strengtheneth me."},
           {"WEB", "Jn 3:36-4:2", {"John 3:36", "John 4:1", "John 4:2"}, ""},
           {"engWEB2015eb",
            "1 Corinthians 13:4; Song 2:4; Rom 8:28",
            {"Song 2:4", "Rom 8:28", "1 Cor 13:4"},
            ""},
           {"KJV", "Mal 4:6 - Matt 1:1", {"Mal 4:6", "Matt 1:1"}, ""},
       }) {
    SCOPED_TRACE(c.references);
    std::string pak = dir.Path("OUT.PAK");
    // The cases share one file name, so the cards of the case before must be gone for the
    // comparison to see only this case's.
    std::filesystem::remove(pak);
    auto r = RunKestrane({"import", "--bible", c.bible, c.references, pak});
    EXPECT_EQ(r.code, 0) << r.err;
    auto cards = Cards(dir.Read("OUT.PAK"));
    EXPECT_EQ(References(cards), c.cards);
    // An empty firstText means that only the references are checked. Testing `cards` as well keeps
    // cards[0] from being read when the import gave nothing, since the EXPECT above does not stop
    // the test.
    if (!c.firstText.empty() && !cards.empty()) {
      EXPECT_EQ(cards[0].text, c.firstText);
    }
  }
}

TEST(Bible, ReferencesThatNameNoVerseAreClearErrors) {
  RequireBibles();
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  // Exit code 1 goes with a reference, Bible or file name that was refused, and 2 with a command
  // line whose words do not fit together.
  for (auto c : std::vector<Case>{
           {{"--bible", "KJV", "Hezekiah 4:2", dir.Path("X.PAK")}, 1, "names no verse"},
           {{"--bible", "KJV", "John 50:1", dir.Path("X.PAK")}, 1, "John has 21 chapters"},
           {{"--bible", "KJV", "John 3:99", dir.Path("X.PAK")}, 1, "36 verses"},
           {{"--bible", "NIV", "John 3:16", dir.Path("X.PAK")}, 1, "KJV (engKJV2006eb)"},
           {{"--bible", "KJV", "Ps 119", dir.Path("X.PAK")}, 1, "--per-chapter"},
           {{"--bible", "KJV", "Ps 23", dir.Path("TOOLONGNAME.PAK")}, 1, "name field"},
           {{"--bible", "KJV", "John 3:16"}, 2, "Usage"},
           {{"--bible", "KJV", "Tob 1:1", dir.Path("X.PAK")},
            1,
            "\"Tob 1:1\" names no verse in KJV; WEB has them"},
           {{"--bible", "KJV", "--per-chapter", "Tob 1"},
            1,
            "\"Tob 1\" names no verse in KJV; WEB has them"},
           {{"--bible", "KJV", "--per-chapter", "Ps 119", dir.Path("X.PAK")},
            2,
            "--per-chapter names each chapter's PAK itself (PS23.PAK, ...): give the references "
            "without "},
       }) {
    // The loop takes each case by copy so that the command's name can be put in front. Every case
    // then has at least four words, which the use of c.args[3] in the failure message relies on.
    c.args.insert(c.args.begin(), "import");
    auto r = RunKestrane(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[3] << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // Both names are checked after every case, including those that pass no file, because the
    // cases share the directory and a refusal must leave no PAK behind.
    EXPECT_FALSE(dir.Exists("X.PAK"));
    EXPECT_FALSE(dir.Exists("TOOLONGNAME.PAK"));
  }
  auto list = RunKestrane({"import", "--bible", "list"});
  EXPECT_EQ(list.code, 0);
  // The blanks are matched exactly, so the column widths of the list are part of what is tested.
  EXPECT_NE(list.out.find("KJV     engKJV2006eb  King James Version"), std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("WEB     engWEB2015eb"), std::string::npos) << list.out;
}

// Every verse of the KJV through the card fitting: exactly these six need
// more than six lines of 70 columns.
TEST(Bible, ExactlySixKjvVersesAreTooLongForACard) {
  RequireBibles();
  auto kjv = TextEngine().findBible("KJV");
  ASSERT_TRUE(kjv);
  std::vector<std::string> refused;
  std::size_t verses = 0;
  auto failed =
      TextEngine().lookup(kjv->name, "Gen 1:1 - Rev 22:21", true, [&](const text::Verse& v) {
        ++verses;
        pak::ScriptureCard card;
        // FitCard gives back a reason when the verse does not fit and nothing when it does, so a
        // true result here means a refusal.
        if (auto why = pak::FitCard(text::VerseReference(v), v.text, card))
          refused.push_back(text::VerseReference(v) + ": " + *why);
        return true;
      });
  ASSERT_FALSE(failed) << *failed;
  // Shows that the lookup really went through the whole range; without the count, verses that were
  // never visited could not be told from verses that fit.
  EXPECT_EQ(verses, 31102u);
  EXPECT_EQ(refused, (std::vector<std::string>{
                         "Josh 8:33: the verse needs 7 lines of 70 columns; a card holds 6",
                         "2 Kgs 16:15: the verse needs 7 lines of 70 columns; a card holds 6",
                         "Esth 3:12: the verse needs 7 lines of 70 columns; a card holds 6",
                         "Esth 8:9: the verse needs 8 lines of 70 columns; a card holds 6",
                         "Jer 21:7: the verse needs 7 lines of 70 columns; a card holds 6",
                         "Ezek 48:21: the verse needs 7 lines of 70 columns; a card holds 6"}));

  // Through the command: the verse is refused by its reference, the rest kept.
  TempDir dir;
  // The verse in the middle of the three is the one too long, which shows that a refusal neither
  // stops the import nor loses the verses on either side.
  auto r = RunKestrane({"import", "--bible", "KJV", "Esth 8:8-10", dir.Path("E.PAK")});
  EXPECT_EQ(r.code, 3);  // done, a verse refused: not a failure
  EXPECT_NE(r.err.find("KJV Esth 8:9: not added: the verse needs 8 lines"), std::string::npos)
      << r.err;
  EXPECT_EQ(References(Cards(dir.Read("E.PAK"))),
            (std::vector<std::string>{"Esth 8:8", "Esth 8:10"}));
}

// --per-chapter --into DIR writes the chapters' PAKs there, and --report
// FILE holds every refusal and note, none left out, stderr only naming it.
TEST(Bible, PerChapterIntoADirectoryWithAFullReport) {
  RequireBibles();
  TempDir dir;
  std::filesystem::create_directory(dir.Path("out"));
  const std::string report = dir.Path("refused.txt");
  // The range is chosen to hold two of the six verses that are too long, 3:12 and 8:9, hence the
  // "2 verses" expected in the output below.
  auto r = RunKestrane({"import", "--bible", "KJV", "--per-chapter", "--into", dir.Path("out"),
                        "--report", report, "Esth 3 - Esth 8"});
  EXPECT_EQ(r.code, 3) << r.err;
  for (const char* pak : {"ESTH3.PAK", "ESTH4.PAK", "ESTH8.PAK"})
    EXPECT_TRUE(dir.Exists(std::string("out/") + pak)) << pak;
  // The command runs inside the test process, so a PAK written without regard to --into would land
  // in the test's own working directory.
  EXPECT_FALSE(std::filesystem::exists("ESTH3.PAK"));
  const std::string refused = dir.Read("refused.txt");
  EXPECT_NE(refused.find("KJV Esth 3:12: not added: the verse needs 7 lines"), std::string::npos)
      << refused;
  EXPECT_NE(refused.find("KJV Esth 8:9: not added: the verse needs 8 lines"), std::string::npos);
  // With a report file the refusals must not be repeated on stderr, which gives just the place to
  // find them.
  EXPECT_EQ(r.err.find("not added:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("every verse not added and every note is in " + report), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("2 verses were not added (listed in " + report + ")"), std::string::npos)
      << r.out;
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  // Options that do not go together are a usage error, 2; a directory that is not there is a
  // failure of the run, 1.
  for (const Case& c : {
           Case{{"--into", dir.Path("out"), "--bible", "KJV", "Ps 1", "P.PAK"},
                2,
                "--into goes with --per-chapter"},
           Case{{"--into", dir.Path("nothere"), "--bible", "KJV", "--per-chapter", "Ps 1"},
                1,
                "no such directory"},
           Case{{"--report", report, "a.txt", "A.PAK"}, 2, "--report goes with --bible"},
       }) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "import");
    auto bad = RunKestrane(args);
    EXPECT_EQ(bad.code, c.code) << bad.err;
    EXPECT_NE(bad.err.find(c.says), std::string::npos) << bad.err;
  }
}

// Text with its tags removed, for finding the words next to a note.
std::string Untagged(const std::string& osis) {
  // Built once and kept, because compiling a regex is slow and this runs twice for every note in
  // the Bible.
  static const std::regex tag("<[^>]*>");
  return std::regex_replace(osis, tag, "");
}

// Wherever the WEB puts a note straight between two words, the card has
// a blank between them.
TEST(Bible, NoWebWordsAreGluedWhereANoteWasTakenOut) {
  RequireBibles();
  sword::SWMgr library;
  // Reads the same Bible a second time, straight from SWORD, because the notes are visible only in
  // the raw markup. The module belongs to `library`, which must outlive every use of `web`.
  sword::SWModule* web = library.getModule(TextEngine().findBible("WEB")->name.c_str());
  ASSERT_NE(web, nullptr);
  // The lazy match ends at the first closing tag, so two notes in one verse are found separately
  // instead of as one that swallows the words between them.
  static const std::regex note("<note[^>]*>.*?</note>");
  // The anchors accept only letters that touch the note. Where a blank or punctuation already
  // stands on one side, nothing matches and the note is passed over.
  static const std::regex wordAtEnd("([A-Za-z]+)$"), wordAtStart("^([A-Za-z]+)");
  std::size_t between = 0;
  std::vector<std::string> glued;
  auto failed =
      TextEngine().lookup(web->getName(), "Gen 1:1 - Rev 22:21", true, [&](const text::Verse& v) {
        // The raw entry is read at the module's current key, so the key must be set to this verse
        // first.
        web->setKey((text::VerseReference(v)).c_str());
        std::string raw = web->getRawEntry();
        for (std::sregex_iterator it(raw.begin(), raw.end(), note), end; it != end; ++it) {
          std::string before = Untagged(raw.substr(0, static_cast<std::size_t>(it->position())));
          std::string after = Untagged(it->suffix().str());
          after = std::regex_replace(after, note, "");
          std::smatch left, right;
          if (!std::regex_search(before, left, wordAtEnd) ||
              !std::regex_search(after, right, wordAtStart))
            continue;
          ++between;
          // For "God<note>...</note>created" the halves are "God" and "created": the card must
          // contain "God created", and "Godcreated" serves only for the message.
          std::string joined = left[1].str() + right[1].str();
          std::string apart = left[1].str() + " " + right[1].str();
          if (v.text.find(apart) == std::string::npos)
            glued.push_back(text::VerseReference(v) + ": " + joined + " in \"" + v.text + "\"");
        }
        return true;
      });
  ASSERT_FALSE(failed) << *failed;
  EXPECT_GT(between, 100u);  // the WEB has many such notes: the test saw them
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(glued.empty()) << glued.size() << " glued, first: " << glued.front();
  web->setKey("John 3:16");
}

}  // namespace
}  // namespace kestrane

namespace kestrane {
namespace {

// Reads the bytes unchanged, NULs and line ends included. A file that cannot be opened gives an
// empty string, which the caller has to check for.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program loads the Bible and text libraries only for the commands:
// the 80x25 program does not need them to start, and the command finds
// its module next to the binary.
TEST(BibleProgram, TheLibrariesAreLoadedOnlyByTheCommands) {
  std::string program = FileBytes(KESTRANE_BINARY);
  ASSERT_FALSE(program.empty());
  // A shared library that a program is linked against is named in the binary itself, so a plain
  // search of its bytes finds the dependency.
  for (const char* library : {"libsword", "libicuuc", "libicui18n", "libgumbo"})
    EXPECT_EQ(program.find(library), std::string::npos) << "the program needs " << library;

  testkit::TempDir dir;
  // Runs the real binary as a process of its own, since finding the module is part of the test.
  // The cd puts the PAK and out.txt in the temporary directory, away from the binary, and the
  // quotes keep paths with blanks whole.
  std::string command = "cd '" + dir.path + "' && '" + KESTRANE_BINARY +
                        "' import --bible KJV 'John 11:35' JESUS.PAK > out.txt 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << FileBytes(dir.Path("out.txt"));
  // The 27 bytes are the reference padded to 15, the backslash that starts a line, and the 11
  // characters of the verse.
  EXPECT_EQ(FileBytes(dir.Path("JESUS.PAK")).substr(0, 27), "John 11:35     \\Jesus wept.");
}

}  // namespace
}  // namespace kestrane
