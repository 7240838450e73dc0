// kestrane import / export: the cards written, the cards refused, and the
// round trip back to the same records.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/version.hpp"
#include "cli/card_text.hpp"
#include "cli_run.hpp"
#include "kit/cards.hpp"
#include "pak/record.hpp"
#include "testkit.hpp"

namespace kestrane {
namespace {

using testkit::RunKestrane;
using testkit::TempDir;

// Checks import and export as a pair: what import writes and refuses, and whether its cards
// survive being exported and read in again. Most tests write a file, run the command and decode
// the PAK with Cards, then compare with Lines, which takes off the padding, or ExpectWrappedWhole,
// which checks the wrapping. kFixture feeds both the test of refusals by line number and the first
// round trip, so a line added to it shifts the numbers and card positions expected there. The last
// test calls the parser directly with random bytes.
std::vector<pak::ScriptureCard> Cards(const std::string& bytes) {
  std::vector<pak::ScriptureCard> cards;
  // Expects whole records: substr stops at the end of the bytes, so a length that is no multiple
  // of RecordLength would hand DecodeRecord a short last piece.
  for (std::size_t i = 0; i < bytes.size(); i += pak::RecordLength)
    cards.push_back(pak::DecodeRecord(std::string_view(bytes).substr(i, pak::RecordLength)));
  return cards;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Takes the padding off each line and drops empty lines at the end, so the size of the result is
// the number of lines in use. Empty lines between filled ones are kept.
std::vector<std::string> Lines(const pak::ScriptureCard& card) {
  std::vector<std::string> out;
  for (const auto& l : card.lines) out.push_back(Trimmed(l));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// A verse of `words` words of varying length, for wrapping.
std::string LongVerse(int words) {
  static const char* const kWords[] = {"and",    "the",    "LORD", "spake",          "unto",
                                       "Moses,", "saying", "thee", "righteousness;", "for",
                                       "ever"};
  std::string v;
  for (int i = 0; i < words; ++i) {
    if (i) v += ' ';
    // As 7 and 11 have no common factor, the index runs through all 11 words before it repeats (0,
    // 7, 3, 10, 6 and so on), which mixes short and long words the same way on every run.
    v += kWords[(i * 7) % 11];
  }
  return v;
}

// Each line is as full as whole words allow: the first word of the next line
// would not have fitted, and no line starts or ends with a blank.
void ExpectWrappedWhole(const std::vector<std::string>& lines, const std::string& verse) {
  std::string joined;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // A failed ASSERT leaves only this function; the calling test goes on with its next check.
    ASSERT_LE(lines[k].size(), 70u) << lines[k];
    // Must come before the look at front(), which is undefined for an empty string.
    ASSERT_FALSE(lines[k].empty());
    EXPECT_NE(lines[k].front(), ' ');
    if (k + 1 < lines.size()) {
      // For a line of a single word find gives npos, and substr then returns the whole line, which
      // is the word wanted.
      std::string next = lines[k + 1].substr(0, lines[k + 1].find(' '));
      // Counts the joining blank too. A line of 68 characters followed by "whosoever" would need
      // 68 + 1 + 9 = 78 columns, so ending the line there was right.
      EXPECT_GT(lines[k].size() + 1 + next.size(), 70u) << "line " << k + 1 << " could hold more";
    }
    joined += (k ? " " : "") + lines[k];
  }
  // Joined with single blanks, the lines must give the verse again, so no word is lost, doubled or
  // split. An empty list of lines fails here as well, unless the verse is empty.
  EXPECT_EQ(joined, verse);
}

// 361 characters. Five lines of 70 with the four blanks between them hold 354, so six lines are
// needed, as many as a card has. Both verses must stay above kFixture, which is built from them
// when the program starts, in order of definition.
const std::string kLong6 = LongVerse(60);
// 448 characters, while six full lines and the five blanks between them hold 425, so no wrapping
// can make this verse fit.
const std::string kLong7 = LongVerse(75);

// Lines 3-7, 9 and 11 are written (9 with its reference shortened, 11
// spelled in Latin letters); lines 10 and 12-15 are each refused for
// another reason.
const std::string kFixture =
    "# Cards for the round trip\n"
    "#separator:tab\n"
    "John 3:16\tFor God so loved the world, that he gave his only begotten Son, that whosoever "
    "believeth in him should not perish, but have everlasting life.\n"
    "Ephesians 2:8-9\tFor by grace are ye saved through faith; and that not of yourselves: it "
    "is the gift of God: Not of works, lest any man should boast.\r\n"
    "Psalm 23:1-2\tThe LORD is my shepherd; I shall not want.<br>He maketh me to lie down in "
    "green pastures:<BR/>he leadeth me beside the still waters.\n"
    "Luke 1:46-47\t\u201cMy soul doth magnify the Lord,\u201d said Mary \u2014 \u2018and my "
    "spirit hath rejoiced\u2019 \u2013 in God my Saviour\u2026 caf\u00e9\n"
    "Long 6\t" +
    kLong6 +
    "\n"
    "\n"
    "Philippians 4:13\tI can do all things through Christ which strengtheneth me.\n"
    "Long 7\t" +
    kLong7 +
    "\n"
    "Shalom\t\u05e9\u05dc\u05d5\u05dd\n"
    "Word\t" +
    std::string(71, 'a') +
    "\n"
    "No verse here\n"
    "Memory verse of the week\tA reference that names no book cannot be shortened.\n"
    "Smile\t\U0001F600\n";

TEST(Import, WritesTheCardsThatFitAndReportsEachRefusedOneByLine) {
  TempDir dir;
  dir.Write("cards.txt", kFixture);
  auto r = RunKestrane({"import", dir.Path("cards.txt"), dir.Path("CARDS.PAK")});
  EXPECT_EQ(r.code, 3) << r.err;  // done, some cards refused

  std::string bytes = dir.Read("CARDS.PAK");
  ASSERT_EQ(bytes.size(), 7u * 441);
  auto cards = Cards(bytes);
  EXPECT_EQ(cards[0].reference, "John 3:16      ");
  EXPECT_EQ(Lines(cards[0]),
            (std::vector<std::string>{
                "For God so loved the world, that he gave his only begotten Son, that",
                "whosoever believeth in him should not perish, but have everlasting", "life."}));
  EXPECT_EQ(cards[1].reference, "Ephesians 2:8-9");  // exactly 15: no blank left
  EXPECT_EQ(Lines(cards[2]),
            (std::vector<std::string>{"The LORD is my shepherd; I shall not want.",
                                      "He maketh me to lie down in green pastures:",
                                      "he leadeth me beside the still waters."}));
  // Curly quotes become straight, both kinds of dash a hyphen and the ellipsis three dots, so the
  // text grows. The wrapping must be measured after these changes.
  ExpectWrappedWhole(Lines(cards[3]),
                     "\"My soul doth magnify the Lord,\" said Mary - 'and my spirit hath "
                     "rejoiced' - in God my Saviour... caf\x82");
  ASSERT_EQ(Lines(cards[4]).size(), 6u);
  ExpectWrappedWhole(Lines(cards[4]), kLong6);

  struct Refusal {
    const char* line;
    const char* says;
  };
  for (auto [line, says] :
       {Refusal{":14: ", "at most 15"}, Refusal{":10: ", "lines"},
        Refusal{":15: ", "code page 437"}, Refusal{":12: ", "longer than a line"},
        Refusal{":13: ", "no verse"},
        Refusal{":9: ", "note: \"Philippians 4:13\" is written \"Phil 4:13\""},
        Refusal{":11: ", "note: \"\u05e9\u05dc\u05d5\u05dd\" is written \"slwm\""}}) {
    // The colons on both sides of the number keep one line number from matching inside another.
    // Each row searches from the start, so the order of the messages does not matter.
    std::size_t at = r.err.find(std::string("cards.txt") + line);
    ASSERT_NE(at, std::string::npos) << line << " missing from:\n" << r.err;
    // Cuts out the one message, so that the expected words cannot be found in the message of
    // another line.
    std::string message = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_NE(message.find(says), std::string::npos) << message;
  }
  // Lines that fit as they are must bring neither a refusal nor a note.
  for (const char* good : {":3: ", ":4: ", ":5: ", ":6: ", ":7: "})
    EXPECT_EQ(r.err.find(good), std::string::npos) << good;
  EXPECT_NE(r.out.find("Added 7 cards"), std::string::npos) << r.out;
  EXPECT_EQ(cards[5].reference, "Phil 4:13      ");
  EXPECT_EQ(Lines(cards[6]), std::vector<std::string>{"slwm"});
}

TEST(Import, ExportThenImportGivesBackTheSameRecords) {
  TempDir dir;
  dir.Write("cards.txt", kFixture);
  // The exit code is not checked here: the fixture has lines that are refused, so this import ends
  // with 3, as the test above expects.
  RunKestrane({"import", dir.Path("cards.txt"), dir.Path("CARDS.PAK")});

  auto exported = RunKestrane({"export", dir.Path("CARDS.PAK")});
  ASSERT_EQ(exported.code, 0) << exported.err;
  EXPECT_TRUE(exported.out.starts_with(
      "#separator:tab\n#html:true\n#columns:Reference\tVerse\n#deck:CARDS\n"))
      << exported.out;
  // The fixture spells its breaks <br> and <BR/>. The card keeps only the line break, so both come
  // out as <br>.
  EXPECT_NE(exported.out.find("\nPsalm 23:1-2\tThe LORD is my shepherd; I shall not want.<br>He "
                              "maketh me to lie down in green pastures:<br>he leadeth me beside "
                              "the still waters.\n"),
            std::string::npos)
      << exported.out;
  // A bare quote at the start of a field would be read as opening a quoted field when the file is
  // imported again.
  EXPECT_NE(exported.out.find("&quot;My soul"), std::string::npos);
  EXPECT_NE(exported.out.find("caf\u00e9"), std::string::npos);  // CP437 back to UTF-8

  dir.Write("export.tsv", exported.out);
  auto again = RunKestrane({"import", dir.Path("export.tsv"), dir.Path("AGAIN.PAK")});
  // The code is 0 this time, as the refused lines never reached the PAK and the shortened
  // reference already fits.
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(dir.Read("AGAIN.PAK"), dir.Read("CARDS.PAK"));
}

// Records the editor can make that text handles badly: leading and doubled
// blanks, an empty line between lines, HTML-like text, a quote or "#" where
// a field starts, code page 437 graphics, a full 70-column line, a blank card.
TEST(Import, RoundTripKeepsEveryByteOfAwkwardRecords) {
  auto card = [](const std::string& ref, const std::vector<std::string>& lines) {
    return pak::EncodeRecord(testkit::Card(ref, lines));
  };
  // The fourth card holds 0x0A, 0x09 and 0x0D, which are graphics on screen but would end a line
  // or a field if export wrote them raw. Two cards fill limits exactly: a reference of 15
  // characters, and a line of 35 + 1 + 34 = 70 columns in a card using all six lines.
  std::string pak =
      card("#1 Tricky", {"  leading blanks", "", "inner  double  blanks & <br> &amp; literal",
                         "\"quoted start", "back\\slash"}) +
      card("\"Quoted ref\"", {"x"}) +
      card("ABCDEFGHIJKLMNO", {std::string(70, 'w'), "", "", "", "", "sixth line"}) +
      card("\x01\xB3\xFF\x82", {"\x0A\x09\x0D\x7F\xDB graphics"}) + card("", {}) +
      card("  spaced ref",
           {std::string(35, 'a') + " " + std::string(34, 'b'), "2", "3", "4", "5", "6"});
  TempDir dir;
  dir.Write("ODD.PAK", pak);
  auto exported = RunKestrane({"export", dir.Path("ODD.PAK")});
  ASSERT_EQ(exported.code, 0) << exported.err;
  dir.Write("odd.tsv", exported.out);
  auto r = RunKestrane({"import", dir.Path("odd.tsv"), dir.Path("BACK.PAK")});
  EXPECT_EQ(r.code, 0) << r.err;
  auto back = Cards(dir.Read("BACK.PAK"));
  auto original = Cards(pak);
  // The counts must agree before the loop, which indexes both lists. Comparing card by card then
  // names the one that changed.
  ASSERT_EQ(back.size(), original.size()) << exported.out;
  for (std::size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], original[i]) << "card " << i + 1;
}

TEST(Import, ReadsCsvWithSpreadsheetQuoting) {
  TempDir dir;
  dir.Write(
      "cards.csv",
      "\"John 11:35\",\"Jesus wept.\"\r\n"
      "\"Acts 16:31\",\"And they said, Believe on the Lord Jesus Christ, and thou shalt be "
      "saved, and thy house.\"\r\n"
      "Matthew 4:4,\"It is written, \"\"Man shall not live by bread alone\"\"\"\r\n"
      "\"Psalm 1:1\",\"Blessed is the man\r\nthat walketh not in the counsel of the ungodly\"\r\n"
      "John 3:16,For God so loved the world, that he gave his only begotten Son\r\n");
  auto r = RunKestrane({"import", dir.Path("cards.csv"), dir.Path("CSV.PAK")});
  EXPECT_EQ(r.code, 3);
  auto cards = Cards(dir.Read("CSV.PAK"));
  ASSERT_EQ(cards.size(), 4u) << r.err;
  EXPECT_EQ(Lines(cards[0]), std::vector<std::string>{"Jesus wept."});
  ExpectWrappedWhole(Lines(cards[1]),
                     "And they said, Believe on the Lord Jesus Christ, and thou shalt be saved, "
                     "and thy house.");
  EXPECT_EQ(Lines(cards[2]),
            std::vector<std::string>{"It is written, \"Man shall not live by bread alone\""});
  // A line break inside quotes belongs to the verse and starts a new line of the card, even though
  // the first line has room for more words.
  EXPECT_EQ(Lines(cards[3]),
            (std::vector<std::string>{"Blessed is the man",
                                      "that walketh not in the counsel of the ungodly"}));
  // The unquoted verse with commas is refused, not cut at its first comma.
  EXPECT_NE(r.err.find("cards.csv:6: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("double quotes"), std::string::npos) << r.err;
}

TEST(Import, ReadsAnkisExportWithMetaColumnsAndHtml) {
  TempDir dir;
  dir.Write("anki.txt",
            "#separator:tab\n#html:true\n#notetype column:1\n#deck column:2\n#tags column:5\n"
            "Basic\tVerses\tJohn 11:35\tJesus <b>wept</b>.&nbsp;\t\n"
            "Basic\tVerses\tRomans 1:16\t<div>For I am not ashamed of the gospel of Christ:</div>"
            "<div>for it is the power of God &amp; salvation</div>\tleaned\n");
  // The header marks columns 1, 2 and 5 as note type, deck and tags. The reference and verse are
  // then the first two columns left, 3 and 4, and the tag "leaned" must not end up in a card.
  auto r = RunKestrane({"import", dir.Path("anki.txt"), dir.Path("ANKI.PAK")});
  EXPECT_EQ(r.code, 0) << r.err;
  auto cards = Cards(dir.Read("ANKI.PAK"));
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].reference, "John 11:35     ");
  EXPECT_EQ(Lines(cards[0]), std::vector<std::string>{"Jesus wept."});
  EXPECT_EQ(Lines(cards[1]),
            (std::vector<std::string>{"For I am not ashamed of the gospel of Christ:",
                                      "for it is the power of God & salvation"}));
}

TEST(Import, AppendsWholeRecordsAndStopsAtWhatADrillCanLoad) {
  TempDir dir;
  std::string existing;
  // One record short of the 120 that a PAK may hold, so just the first of the three new cards
  // fits.
  for (int i = 0; i < 119; ++i) existing += pak::EncodeRecord({});
  dir.Write("FULL.PAK", existing);
  dir.Write("three.txt", "A 1\tone\nA 2\ttwo\nA 3\tthree\n");
  auto r = RunKestrane({"import", dir.Path("three.txt"), dir.Path("FULL.PAK")});
  EXPECT_EQ(r.code, 3);
  std::string bytes = dir.Read("FULL.PAK");
  ASSERT_EQ(bytes.size(), 120u * 441);
  // The new record starts at byte 119 * 441, right after the old ones, and its first 15 bytes are
  // the reference padded with blanks.
  EXPECT_EQ(bytes.substr(119 * 441, 15), "A 1            ");
  EXPECT_NE(r.err.find("three.txt:2: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("three.txt:3: "), std::string::npos) << r.err;
}

TEST(Import, LeavesFilesAloneWhenItCannotDoItsWork) {
  TempDir dir;
  // A PAK whose length is no whole number of records: appending would put
  // every new card out of step.
  dir.Write("BROKEN.PAK", std::string(500, 'x'));
  dir.Write("one.txt", "John 11:35\tJesus wept.\n");
  auto damaged = RunKestrane({"import", dir.Path("one.txt"), dir.Path("BROKEN.PAK")});
  EXPECT_EQ(damaged.code, 1);
  // 500 bytes are one record and 59 bytes more. The refused import must leave them exactly as they
  // were, neither cut nor filled up to a whole record.
  EXPECT_EQ(dir.Read("BROKEN.PAK"), std::string(500, 'x'));
  EXPECT_NE(damaged.err.find("BROKEN.PAK"), std::string::npos) << damaged.err;

  // Nothing fits: no empty PAK is left behind.
  dir.Write("bad.txt", "The Sermon on the Mount\ttoo long a reference\n");
  // The reference has 23 characters where 15 fit, and it names no book that could be shortened. As
  // it is the only card, the import fails with 1 instead of 3.
  EXPECT_EQ(RunKestrane({"import", dir.Path("bad.txt"), dir.Path("NEW.PAK")}).code, 1);
  EXPECT_FALSE(dir.Exists("NEW.PAK"));

  auto missing = RunKestrane({"import", dir.Path("nosuch.txt"), dir.Path("NEW.PAK")});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("nosuch.txt: No such file"), std::string::npos) << missing.err;
  EXPECT_FALSE(dir.Exists("NEW.PAK"));

  auto noPak = RunKestrane({"export", dir.Path("NOSUCH.PAK")});
  EXPECT_EQ(noPak.code, 1);
  EXPECT_NE(noPak.err.find("NOSUCH.PAK"), std::string::npos) << noPak.err;
  EXPECT_FALSE(dir.Exists("NOSUCH.PAK"));  // reading never creates
}

// Names from the command line are UTF-8; the file on disk must carry the
// same name, not its bytes read as code page 437.
TEST(Import, PakNamesOutsideAsciiAreTheFilesTheUserNamed) {
  TempDir dir;
  dir.Write("one.txt", "John 11:35\tJesus wept.\n");
  // Code page 437 has this accented capital, so the name is accepted. Reading the file back under
  // its UTF-8 name shows that it was not created under a garbled one.
  auto r = RunKestrane({"import", dir.Path("one.txt"), dir.Path("CAF\u00c9.PAK")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(dir.Read("CAF\u00c9.PAK").size(), 441u);
  EXPECT_NE(r.out.find("CAF\u00c9.PAK"), std::string::npos) << r.out;
  auto exported = RunKestrane({"export", dir.Path("CAF\u00c9.PAK")});
  EXPECT_EQ(exported.code, 0) << exported.err;
  EXPECT_NE(exported.out.find("#deck:CAF\u00c9\n"), std::string::npos) << exported.out;

  // This character is not in code page 437, so the name is refused before any file is made.
  auto refused = RunKestrane({"import", dir.Path("one.txt"), dir.Path("\u4e2d.PAK")});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("code page 437"), std::string::npos) << refused.err;
  EXPECT_FALSE(dir.Exists("\u4e2d.PAK"));
  // Said on one line, import and export alike: no blank line after it.
  auto exported2 = RunKestrane({"export", dir.Path("\u4e2d.PAK")});
  for (const auto* said : {&refused.err, &exported2.err}) {
    // Counting newlines catches a blank line after the message as well as a message split in two.
    EXPECT_EQ(std::count(said->begin(), said->end(), '\n'), 1) << *said;
    EXPECT_NE(said->find("keeps names in it\n"), std::string::npos) << *said;
  }
}

TEST(Export, TextFormatIsForPeople) {
  TempDir dir;
  dir.Write("p.txt",
            "Psalm 23:1-2\tThe LORD is my shepherd; I shall not want.<br>He maketh me "
            "to lie down in green pastures\n");
  ASSERT_EQ(RunKestrane({"import", dir.Path("p.txt"), dir.Path("P.PAK")}).code, 0);
  auto r = RunKestrane({"export", "--format", "text", dir.Path("P.PAK")});
  EXPECT_EQ(r.code, 0);
  // The second line of the verse is indented by three blanks to stand under the text that follows
  // "A: ".
  EXPECT_EQ(r.out,
            "P.PAK, 1 card\n\nQ: Psalm 23:1-2\nA: The LORD is my shepherd; I shall not want.\n"
            "   He maketh me to lie down in green pastures\n");
  auto toFile =
      RunKestrane({"export", "--format=text", "-o", dir.Path("p-out.txt"), dir.Path("P.PAK")});
  EXPECT_EQ(toFile.code, 0);
  // With -o the file must hold exactly what the first run printed. This run also gives the format
  // with "=", so both spellings are covered.
  EXPECT_EQ(dir.Read("p-out.txt"), r.out);
}

TEST(Command, UsageErrorsExitTwoAndHelpAndVersionExitZero) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  for (const auto& c : std::vector<Case>{
           {{}, 2, "no command"},
           {{"frobnicate"}, 2, "unknown command"},
           {{"import"}, 2, "Usage"},
           {{"import", "only-one"}, 2, "Usage"},
           {{"export"}, 2, "Usage"},
           {{"export", "--format", "xml", "X.PAK"}, 2, "tsv, text or prompts"},
           {{"export", "--bogus", "X.PAK"}, 2, "unknown option"},
           {{"export", "-o"}, 2, "needs a value"},
           {{"scores", "--csv", "--chart"}, 2, "together"},
           {{"scores", "a", "b"}, 2, "at most one"},
       }) {
    auto r = RunKestrane(c.args);
    // The first row has no arguments, so the label must not read args[0] there.
    EXPECT_EQ(r.code, c.code) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // Usage errors go to standard error only, so a script that captures the output gets nothing to
    // mistake for data.
    EXPECT_TRUE(r.out.empty());
  }
  auto help = RunKestrane({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* word : {"import", "export", "scores", "--csv", "--chart", "kestrane(1)"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  auto version = RunKestrane({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string("kestrane ") + Version + "\n");
}

}  // namespace
}  // namespace kestrane

namespace kestrane {
namespace {

// Whatever bytes a file holds, reading it neither crashes nor yields a card
// that overflows its record.
TEST(Import, ArbitraryBytesNeverBreakTheReader) {
  // The fixed seed gives the same 3000 texts on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Separators, quotes, line ends and the pieces of tags and entities come up often enough to form
  // half-finished ones. The bytes of two UTF-8 characters are picked one at a time, so broken
  // sequences are common.
  const std::string alphabet = "ab \t,\"\r\n#<>&;br/x\xC3\xA9\xE2\x80\x9C\xFF\x01";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int length = static_cast<int>(rng() % 400);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % alphabet.size()];
    // One round in three gets the HTML header, while the parser's second argument changes every
    // round, so six rounds cover each pairing of the two.
    if (round % 3 == 0) text = "#html:true\n" + text;
    auto parsed = cli::ParseCards(text, round % 2 == 0);
    for (const auto& c : parsed.cards) {
      ASSERT_EQ(pak::EncodeRecord(c.card).size(), 441u);
      // Parsed references are already padded to the full 15 columns; a longer one would run into
      // the rest of the record.
      ASSERT_EQ(c.card.reference.size(), 15u);
      ASSERT_GE(c.line, 1);
    }
    for (const auto& r : parsed.refused) ASSERT_GE(r.line, 1);
  }
}

}  // namespace
}  // namespace kestrane
