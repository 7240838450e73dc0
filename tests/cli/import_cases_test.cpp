// What users hand import: other programs' exports, spreadsheets, old
// encodings, letters code page 437 lacks, the same file twice; and export
// back to what import reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli_run.hpp"
#include "pak/record.hpp"
#include "testkit.hpp"

namespace kestrane {
namespace {

using testkit::RunKestrane;
using testkit::TempDir;

// Runs the kestrane command line on small files written to a temporary directory, then checks the
// exit code, the messages and the PAK left on disk. Cards turns the PAK's bytes into one string
// per card, and Trimmed takes off the blanks that pad fields, so expected cards can be written as
// plain text. Each test makes its own TempDir. Import adds to a PAK that is already there, so
// within a test the order of the runs and the choice of output name decide what a later check
// sees.
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Each card as "reference|line|line...".
std::vector<std::string> Cards(const std::string& bytes) {
  std::vector<std::string> out;
  // The bound asks for a whole record, so a tail shorter than 441 bytes is left out and empty
  // input gives no cards. A stray tail therefore shows only where a test checks the size of the
  // file.
  for (std::size_t at = 0; at + 441 <= bytes.size(); at += 441) {
    auto c = pak::DecodeRecord(std::string_view(bytes).substr(at, 441));
    std::string s = Trimmed(c.reference);
    std::vector<std::string> lines;
    // Empty lines at the end of a card are dropped afterwards, but one between two filled lines
    // stays and shows as "a||b", so a gap in a verse still fails the comparison.
    for (const auto& l : c.lines) lines.push_back(Trimmed(l));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (const auto& l : lines) s += "|" + l;
    out.push_back(s);
  }
  return out;
}

TEST(ImportCases, WhatOtherProgramsWriteIsRead) {
  struct Case {
    const char* name;
    std::string file;
    std::string contents;
    std::vector<std::string> cards;
    const char* note;  // in the messages, or ""
  };
  // Expected cards are in code page 437, where \x82 is the e with an acute accent. The
  // Windows-1252 row starts from \xe9 for the same letter and must end at the same \x82 as the row
  // that spells it &eacute;.
  for (const auto& c : std::vector<Case>{
           {"an Anki export in HTML with named entities",
            "anki.txt",
            "#separator:tab\n#html:true\n"
            "John 1:1\t<div>In the beginning was the Word&mdash;and the Word was with "
            "God&hellip;</div><div>&ldquo;caf&eacute;&rdquo; &amp; &lt;tea&gt; &#x2019;tis "
            "&#233;&nbsp;t&eacute;</div>\n"
            "Ps 1:1\tBlessed<br />is the man<p>that walketh not</p>\n",
            {"John 1:1|In the beginning was the Word-and the Word was with God...|"
             "\"caf\x82\" & <tea> 'tis \x82 t\x82",
             "Ps 1:1|Blessed|is the man|that walketh not"},
            ""},
           {"a CSV file with a header row",
            "cards.csv",
            "Reference,Verse\r\nJohn 11:35,Jesus wept.\r\n\"Acts 16:31\",\"Believe, and be "
            "saved\"\r\n",
            {"John 11:35|Jesus wept.", "Acts 16:31|Believe, and be saved"},
            ""},
           {"a header row naming the columns the other way round",
            "back-front.txt",
            "Back\tFront\nJesus wept.\tJohn 11:35\n",
            {"John 11:35|Jesus wept."},
            ""},
           {"a semicolon file without a header",
            "cards.txt",
            "John 11:35;Jesus wept.\nJohn 3:16;For God so loved the world, that he gave\n",
            {"John 11:35|Jesus wept.", "John 3:16|For God so loved the world, that he gave"},
            ""},
           {"a comma file whose verse holds a semicolon",
            "cards.txt",
            "Ps 23:1,\"The LORD is my shepherd; I shall not want.\"\n",
            {"Ps 23:1|The LORD is my shepherd; I shall not want."},
            ""},
           {"a Windows-1252 file",
            "old.txt",
            "Acts 1:1\t\x93The former treatise\x94 \x96 caf\xe9\n",
            {"Acts 1:1|\"The former treatise\" - caf\x82"},
            "read as Windows-1252"},
           {"a Greek word",
            "greek.txt",
            "John 1:1\tIn the beginning was the Word (\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82)\n",
            {"John 1:1|In the beginning was the Word (logos)"},
            ":1: note: \"\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82\" is written \"logos\", the "
            "nearest letters code page 437 has"},
           {"an over-long reference",
            "long.txt",
            "1 Corinthians 13:4-7\tCharity suffereth long\n",
            {"1 Cor 13:4-7|Charity suffereth long"},
            "\"1 Corinthians 13:4-7\" is written \"1 Cor 13:4-7\""},
           {"a semicolon file named .csv, read with commas",
            "x.csv",
            "Ps 1:1;Blessed, is the man\n",
            {"Ps 1:1;Blessed| is the man"},
            "fields read as separated by a comma; the reference on line 1, \"Ps 1:1;Blessed\", "
            "holds a semicolon: if that separates the fields, put the line #separator:semicolon "
            "first"},
           {"the same file with the header it suggests",
            "y.csv",
            "#separator:semicolon\nPs 1:1;Blessed, is the man\n",
            {"Ps 1:1|Blessed, is the man"},
            ""},
           {"a comma in a tab-separated reference",
            "t.txt",
            "Ps 23:1, 2\tThe LORD is my shepherd\n",
            {"Ps 23:1, 2|The LORD is my shepherd"},
            "fields read as separated by a tab; the reference on line 1, \"Ps 23:1, 2\", holds "
            "a comma"},
       }) {
    SCOPED_TRACE(c.name);
    // Made anew for each row: with a shared directory, OUT.PAK would still hold the cards of the
    // row before, and import would add to them.
    TempDir dir;
    dir.Write(c.file, c.contents);
    auto r = RunKestrane({"import", dir.Path(c.file), dir.Path("OUT.PAK")});
    // A note about a respelled reference or a guessed separator still goes with exit code 0; only
    // cards that are not added change the code.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Cards(dir.Read("OUT.PAK")), c.cards) << r.err;
    // Finding an empty string succeeds at position 0, so a row whose note is "" passes whatever
    // was printed. Such a row checks the cards and the exit code, not that import stayed silent.
    EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
  }
}

// A line with a reference and no verse, or a verse and no reference, is
// refused with its line number; the other lines are added.
TEST(ImportCases, AnEmptyReferenceOrVerseIsRefused) {
  struct Case {
    const char* file;
    const char* contents;
    const char* says;
  };
  // The last two rows are not empty as written: a reference of two blanks and a verse of only <br>
  // must count as empty once blanks and tags are taken away.
  for (const Case& c : {
           Case{"a.csv", "John 3:16,For God\n,empty reference\n", ":2: not added: no reference"},
           Case{"b.csv", "John 3:16,For God\nJohn 3:17,\n", ":2: not added: no verse"},
           Case{"c.txt", "John 3:16\tFor God\n  \tJesus wept\n", ":2: not added: no reference"},
           Case{"d.txt", "John 3:16\tFor God\nJohn 3:17\t<br>\n", ":2: not added: no verse"},
       }) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    dir.Write(c.file, c.contents);
    auto r = RunKestrane({"import", dir.Path(c.file), dir.Path("OUT.PAK")});
    EXPECT_EQ(r.code, 3) << r.err;  // done, one card refused
    // The first line is written even though the second is refused, and the refused one leaves no
    // blank record behind.
    EXPECT_EQ(Cards(dir.Read("OUT.PAK")), std::vector<std::string>{"John 3:16|For God"});
    EXPECT_NE(r.err.find(std::string(c.file) + c.says), std::string::npos) << r.err;
  }
}

// The steps share A.PAK and build on each other: two cards, the same two again, one changed and
// one new (three), none added by skip, then two added (five). Moving a step changes the counts
// that later ones expect.
TEST(ImportCases, ACardWhoseReferenceIsThereAlreadyIsUpdatedAddedOrPassedOver) {
  TempDir dir;
  dir.Write("a.txt", "John 11:35\tJesus wept.\nJohn 3:16\tFor God so loved the world\n");
  auto first = RunKestrane({"import", dir.Path("a.txt"), dir.Path("A.PAK")});
  ASSERT_EQ(first.code, 0) << first.err;
  const std::string once = dir.Read("A.PAK");

  auto again = RunKestrane({"import", dir.Path("a.txt"), dir.Path("A.PAK")});
  EXPECT_EQ(again.code, 0) << again.err;
  // Both cards count as updated in the message, yet the file must stay the same byte for byte.
  EXPECT_EQ(dir.Read("A.PAK"), once);
  EXPECT_NE(again.out.find("Added 0 cards, updated 2 (2 already the same), skipped 0"),
            std::string::npos)
      << again.out;

  // A new text for one reference is written over that card where it stands.
  dir.Write("b.txt", "John 11:35\tJesus wept!\nRom 8:28\tAnd we know\n");
  auto update = RunKestrane({"import", dir.Path("b.txt"), dir.Path("A.PAK")});
  EXPECT_NE(update.out.find("Added 1 card, updated 1, skipped 0"), std::string::npos) << update.out;
  EXPECT_EQ(
      Cards(dir.Read("A.PAK")),
      (std::vector<std::string>{"John 11:35|Jesus wept!", "John 3:16|For God so loved the world",
                                "Rom 8:28|And we know"}));

  auto skip = RunKestrane({"import", "--duplicates=skip", dir.Path("a.txt"), dir.Path("A.PAK")});
  EXPECT_NE(skip.out.find("skipped 2"), std::string::npos) << skip.out;
  // The text "Jesus wept!" came from b.txt, while a.txt has a full stop, so finding the
  // exclamation mark shows that skip left the stored card alone.
  EXPECT_EQ(Cards(dir.Read("A.PAK"))[0], "John 11:35|Jesus wept!");

  // The value is given here as an argument of its own, where the step before used "=", so both
  // spellings of the option are covered.
  auto add = RunKestrane({"import", "--duplicates", "add", dir.Path("a.txt"), dir.Path("A.PAK")});
  EXPECT_NE(add.out.find("Added 2 cards"), std::string::npos) << add.out;
  // Three cards were there and two are added although their references exist already, which makes
  // five records.
  EXPECT_EQ(dir.Read("A.PAK").size(), 5u * 441);

  // An unknown value for the option is a usage error, with code 2, unlike the 1 of an import that
  // could not be done.
  EXPECT_EQ(
      RunKestrane({"import", "--duplicates=twice", dir.Path("a.txt"), dir.Path("A.PAK")}).code, 2);
}

TEST(ImportCases, NamesThatTheProgramCouldNotOpenAreRefused) {
  TempDir dir;
  dir.Write("a.txt", "John 11:35\tJesus wept.\n");
  // VERSESOFHOPE has 12 letters before the extension, the number the message must give. The
  // refusal must come before the PAK is created, which the check for a missing file confirms.
  auto r = RunKestrane({"import", dir.Path("a.txt"), dir.Path("VERSESOFHOPE.PAK")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("name field holds 12 characters"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.Exists("VERSESOFHOPE.PAK"));

  auto forced = RunKestrane({"import", "--force", dir.Path("a.txt"), dir.Path("VERSESOFHOPE.PAK")});
  EXPECT_EQ(forced.code, 0) << forced.err;
  EXPECT_EQ(dir.Read("VERSESOFHOPE.PAK").size(), 441u);
}

TEST(ImportCases, ExportRefusesWhatIsNoPak) {
  TempDir dir;
  std::string good = pak::EncodeRecord({});
  std::string noSeparator = good;
  noSeparator[pak::LineOffset(3)] = 'x';
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  // SHORT.PAK has 641 bytes, one record and part of another. TEXT.PAK has 882, exactly two
  // records, so it passes a length check and must fail on its contents. BROKEN.PAK starts with a
  // good record, so the message has to count up to record 2.
  for (const auto& c : std::vector<Case>{
           {"SHORT.PAK", good + good.substr(0, 200), "not a whole number"},
           {"TEXT.PAK", std::string(882, 'a'), "record 1 has no"},
           {"BROKEN.PAK", good + noSeparator, "record 2 has no \"\\\" before line 3"},
       }) {
    dir.Write(c.name, c.bytes);
    auto r = RunKestrane({"export", dir.Path(c.name)});
    EXPECT_EQ(r.code, 1) << c.name;
    // Nothing may reach standard output, even for BROKEN.PAK whose first record is good: a half
    // export could be taken for a whole one.
    EXPECT_TRUE(r.out.empty()) << c.name;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// A verse wrapped by import reads as one paragraph in the receiving program.
TEST(ImportCases, ExportJoinsWrappedLinesIntoOneParagraph) {
  TempDir dir;
  const std::string verse =
      "For God so loved the world, that he gave his only begotten Son, that whosoever "
      "believeth in him should not perish, but have everlasting life.";
  // The first verse is too long for one line of a card, so import wraps it. The second has a <br>
  // after "shepherd;" where the next word would still have fitted, which lets export tell a chosen
  // break from a wrapped one.
  dir.Write("a.txt",
            "John 3:16\t" + verse + "\nPs 23:1-2\tThe LORD is my shepherd;<br>I shall not want.\n");
  ASSERT_EQ(RunKestrane({"import", dir.Path("a.txt"), dir.Path("A.PAK")}).code, 0);
  auto r = RunKestrane({"export", dir.Path("A.PAK")});
  // The newlines around the expected text pin it to a whole line of the export, so a stray <br> or
  // a cut verse fails.
  EXPECT_NE(r.out.find("\nJohn 3:16\t" + verse + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nPs 23:1-2\tThe LORD is my shepherd;<br>I shall not want.\n"),
            std::string::npos)
      << r.out;
}

// However many cards a file refuses, the messages stay readable: the first
// few hundred are listed, the rest counted.
TEST(ImportCases, ManyRefusedCardsAreCountedNotAllListed) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "no verse on this line\n";
  dir.Write("bad.txt", text);
  auto r = RunKestrane({"import", dir.Path("bad.txt"), dir.Path("A.PAK")});
  // No card was added at all, so the code is 1 and no PAK is made; with at least one card added it
  // would be 3.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 201) << r.err.substr(0, 300);
  EXPECT_NE(r.err.find("bad.txt:200: not added"), std::string::npos);
  EXPECT_EQ(r.err.find("bad.txt:201: not added"), std::string::npos);
  EXPECT_NE(r.err.find("... and 800 more cards not added, not listed"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("1000 cards were not added"), std::string::npos) << r.out;
  EXPECT_FALSE(dir.Exists("A.PAK"));
}

// A line far longer than any card is cut short while it is read, and the
// lines after it are read as ever.
TEST(ImportCases, AHugeLineIsRefusedAndTheNextStillRead) {
  TempDir dir;
  std::string huge = "Card 1\t";
  for (int i = 0; i < 600000; ++i) huge += "word ";
  // Each huge text is about three million characters. The second stands in quotes and has a tab
  // inside them, so the reader must find the closing quote after cutting the field, or it would
  // swallow the last card too.
  dir.Write("huge.txt", huge + "\n\"Card 2\"\t\"" + huge + "\"\nJohn 11:35\tJesus wept.\n");
  auto r = RunKestrane({"import", dir.Path("huge.txt"), dir.Path("A.PAK")});
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find("huge.txt:1: not added: the verse needs"), std::string::npos)
      << r.err.substr(0, 300);
  EXPECT_NE(r.err.find("huge.txt:2: not added"), std::string::npos) << r.err.substr(0, 300);
  EXPECT_EQ(Cards(dir.Read("A.PAK")), std::vector<std::string>{"John 11:35|Jesus wept."});
}

// Export then import gives the same records: every sample PAK, and a
// whole psalm and a chapter from the Bible, a PAK a chapter (the psalm in two).
TEST(ImportCases, RoundTripOfEverySampleAndAWholePsalm) {
  TempDir dir;
  std::vector<std::filesystem::path> paks;
  for (const auto& e :
       std::filesystem::directory_iterator(std::filesystem::path(KESTRANE_SOURCE_DIR) / "samples"))
    if (e.path().extension() == ".PAK") paks.push_back(e.path());
  // Without this, a missing or emptied samples directory would let the test pass with few or no
  // PAKs compared.
  ASSERT_GE(paks.size(), 3u);
  std::filesystem::path here = std::filesystem::current_path();
  // This import is given no output name and writes its PAKs to the current directory, so the test
  // moves there. The directory belongs to the whole process and is put back before the first
  // ASSERT, which could otherwise leave later tests inside a removed directory.
  std::filesystem::current_path(dir.path);
  auto psalm = RunKestrane({"import", "--bible", "KJV", "--per-chapter", "Ps 119; 1 Cor 13"});
  std::filesystem::current_path(here);
  ASSERT_EQ(psalm.code, 0) << psalm.err << " (Debian package sword-text-kjv)";
  paks.push_back(dir.Path("PS119A.PAK"));
  paks.push_back(dir.Path("PS119B.PAK"));
  paks.push_back(dir.Path("1COR13.PAK"));
  for (const auto& pak : paks) {
    SCOPED_TRACE(pak.filename().string());
    auto exported = RunKestrane({"export", pak.string()});
    ASSERT_EQ(exported.code, 0) << exported.err;
    dir.Write("out.tsv", exported.out);
    // BACK.PAK is used for each sample in turn. Left in place, it would be added to, and the
    // comparison would fail from the second PAK on. Removing a file that is not there is no error,
    // so the first round works as well.
    std::filesystem::remove(dir.Path("BACK.PAK"));
    auto back = RunKestrane({"import", dir.Path("out.tsv"), dir.Path("BACK.PAK")});
    EXPECT_EQ(back.code, 0) << back.err;
    std::ifstream in(pak, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(dir.Read("BACK.PAK"), original);
  }
  // Psalm 119 has 176 verses, one card each, split evenly into two PAKs of 88; 1 Corinthians 13
  // has 13.
  EXPECT_EQ(dir.Read("PS119A.PAK").size(), 88u * 441);
  EXPECT_EQ(dir.Read("PS119B.PAK").size(), 88u * 441);
  EXPECT_EQ(dir.Read("1COR13.PAK").size(), 13u * 441);
  EXPECT_NE(psalm.out.find("in 3 PAKs (PS119A.PAK to 1COR13.PAK)"), std::string::npos) << psalm.out;
}

}  // namespace
}  // namespace kestrane
