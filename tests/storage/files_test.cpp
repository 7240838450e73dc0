/*
 * Checks how file names, records, appended text, quoted fields and listings behave, down to the
 * bytes on disk and the failure number raised. Tests of FileSystem make their own TempDir, plant
 * files in it directly, act through a FileSystem rooted there, and read the result back through
 * the TempDir, so the class is not checked by its own reads alone. FailureOf runs one call and
 * hands back the failure it raised. The listing tests use a Bench instead, which pairs a directory
 * with a console whose rows can be read back.
 */
#include "storage/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/cp437.hpp"
#include "base/failure.hpp"
#include "selection/listing.hpp"
#include "storage/delimited.hpp"
#include "storage/errno_failure.hpp"
#include "testkit.hpp"

namespace kestrane::console {
namespace {

using testkit::Bench;
using testkit::FailureOf;
using testkit::TempDir;

// Several errors share a number, so the number alone can't be turned back into an errno: a full
// disk, a file too large and a spent quota all give 61. ENOENT gives 53 here, although the system
// also reports it for a missing directory; that case needs the further check tested next.
TEST(Files, ErrnoTable) {
  struct Case {
    int err, number;
  };
  for (auto c : {Case{ENOENT, 53}, Case{EACCES, 70}, Case{EPERM, 70}, Case{EROFS, 70},
                 Case{ENOSPC, 61}, Case{EFBIG, 61}, Case{EDQUOT, 61}, Case{EISDIR, 75},
                 Case{ENOTDIR, 76}, Case{ENAMETOOLONG, 64}, Case{EIO, 72}, Case{EBADF, 70}})
    EXPECT_EQ(FailureForErrno(c.err), c.number) << c.err;
}

// A missing file is 53 only where its directory is there; a name whose
// directory part is missing is "Path not found".
TEST(Files, MissingFileOrMissingDirectory) {
  TempDir d;
  d.Write("NOTES.TXT", "x");
  FileSystem fs(d.path);
  struct Case {
    const char* name;
    int number;
  };
  // In the last row the parent exists but is a regular file, which counts as a missing path just
  // as an absent directory does.
  for (auto c : {Case{"GONE.DAT", 53}, Case{"NO/X.PAK", 76}, Case{"NO/DEEPER/X.PAK", 76},
                 Case{"NOTES.TXT/X.PAK", 76}}) {
    EXPECT_EQ(FailureOf([&] { fs.ReadAll(c.name); }).number, c.number) << c.name;
    EXPECT_EQ(FailureOf([&] { fs.Delete(c.name); }).number, c.number) << c.name;
    // OpenRandom and Append create a file that is missing, so for GONE.DAT they would succeed;
    // only a missing directory makes them fail.
    if (c.number == 76) {
      EXPECT_EQ(FailureOf([&] { fs.OpenRandom(c.name, 441); }).number, 76) << c.name;
      EXPECT_EQ(FailureOf([&] { fs.Append(c.name, "x\r\n"); }).number, 76) << c.name;
    }
  }
}

TEST(Files, NamesThatCouldNeverBeAPakAreRefused) {
  struct Case {
    const char* name;
    int number;
  };
  // The control character's literal is split because a hex escape takes every hex digit after it:
  // "\x01B" would be the single byte 0x1B.
  for (auto c : {Case{"", 52}, Case{"*.PAK", 64}, Case{"W?RD.PAK", 64}, Case{"A\"B", 64},
                 Case{"A<B", 64}, Case{"A>B", 64}, Case{"A|B", 64},
                 Case{"A\x01"
                      "B",
                      64}}) {
    TempDir d;
    FileSystem fs(d.path);
    EXPECT_EQ(FailureOf([&] { fs.OpenRandom(c.name, 441); }).number, c.number) << c.name;
    EXPECT_EQ(FailureOf([&] { fs.Append(c.name, "x"); }).number, c.number) << c.name;
  }
}

TEST(Files, DeleteRemovesExactlyTheOneFileNamed) {
  TempDir d;
  d.Write("WORD.PAK", std::string(441, 'w'));
  // A file really has this name, so the 64 below can't come from a failed search, and it must
  // survive the deletion of WORD.PAK.
  d.Write("*.PAK", "");
  FileSystem fs(d.path);
  // The wildcard name itself is refused; a plain name never matches others.
  EXPECT_EQ(FailureOf([&] { fs.Delete("*.PAK"); }).number, 64);
  fs.Delete("WORD.PAK");
  EXPECT_FALSE(d.Exists("WORD.PAK"));
  EXPECT_TRUE(d.Exists("*.PAK"));
  // Deleting a file that is already gone is a failure, not a silent success.
  EXPECT_EQ(FailureOf([&] { fs.Delete("WORD.PAK"); }).number, 53);
}

TEST(Files, OnlyRegularFilesAreOpenedCreatedOrDeleted) {
  TempDir d;
  ::mkdir(d.Path("DIR.PAK").c_str(), 0755);
  ::mkfifo(d.Path("PIPE.PAK").c_str(), 0644);
  // The link's target does not exist. An open that followed the link and created files would make
  // MISSING.PAK, which the check after the loop rules out.
  ASSERT_EQ(::symlink(d.Path("MISSING.PAK").c_str(), d.Path("LINK.PAK").c_str()), 0);
  FileSystem fs(d.path);
  for (const char* name : {"DIR.PAK", "PIPE.PAK", "LINK.PAK", "/dev/null"}) {
    EXPECT_EQ(FailureOf([&] { fs.OpenRandom(name, 441); }).number, 75) << name;
    EXPECT_EQ(FailureOf([&] { fs.Delete(name); }).number, 75) << name;
  }
  EXPECT_FALSE(d.Exists("MISSING.PAK"));
  struct stat st {};
  EXPECT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(FailureOf([&] { fs.Append("DIR.PAK", "x"); }).number, 75);
}

TEST(Files, RandomRecordsReadPaddedAndWriteWhole) {
  TempDir d;
  FileSystem fs(d.path);
  RandomFile f = fs.OpenRandom("NEW.PAK", 10);
  EXPECT_TRUE(d.Exists("NEW.PAK"));
  EXPECT_EQ(f.Length(), 0u);
  f.Write(1, "abc");
  // Records count from 1, so record 3 starts at byte 20. Text longer than the record is cut, which
  // drops "XYZ", and shorter text is filled with blanks.
  f.Write(3, "0123456789XYZ");  // past the end: the gap is blanks, not NULs
  EXPECT_EQ(d.Read("NEW.PAK"), std::string("abc       ") + std::string(10, ' ') + "0123456789");
  EXPECT_EQ(f.Read(3), "0123456789");
  // Reading past the end gives a blank record rather than a failure, while numbers below 1 fail
  // with 63.
  EXPECT_EQ(f.Read(4), std::string(10, ' '));
  EXPECT_EQ(FailureOf([&] { f.Read(0); }).number, 63);
  EXPECT_EQ(FailureOf([&] { f.Write(-1, "x"); }).number, 63);
  d.Write("SHORT.PAK", "12345");
  EXPECT_EQ(fs.OpenRandom("SHORT.PAK", 10).Read(1), "12345     ");
}

TEST(Files, AppendEnsureAndRead) {
  TempDir d;
  FileSystem fs(d.path);
  EXPECT_EQ(FailureOf([&] { fs.ReadAll("SCORE.DAT"); }).number, 53);
  fs.EnsureFile("SCORE.DAT");
  EXPECT_EQ(d.Read("SCORE.DAT"), "");
  fs.Append("SCORE.DAT", "one\r\n");
  fs.EnsureFile("SCORE.DAT");
  fs.Append("SCORE.DAT", "two\r\n");
  EXPECT_EQ(fs.ReadAll("SCORE.DAT"), "one\r\ntwo\r\n");
  // Offset 5 is just past "one\r\n"; the 100 asked for is cut to the 5 bytes that remain.
  EXPECT_EQ(fs.ReadRange("SCORE.DAT", 5, 100), "two\r\n");
  // A last line cut short by a crash is closed with a tab, and the next one
  // starts on a line of its own.
  d.Write("SCORE.DAT", "one\r\n\"12-2");
  // The damaged file holds 5 bytes of whole line and 5 of the broken one, so the write starts at
  // offset 10. The bytes reported include the tab and line end that close the broken line, not
  // just the text passed in.
  Appended a = fs.Append("SCORE.DAT", "three\r\n");
  EXPECT_EQ(d.Read("SCORE.DAT"), "one\r\n\"12-2\t\r\nthree\r\n");
  EXPECT_EQ(a.offset, 10u);
  EXPECT_EQ(a.bytes, "\t\r\nthree\r\n");
}

TEST(Files, DelimitedLineQuotesTextsAndLeavesNumbersBare) {
  // The flag in each pair chooses the quotes; numbers are passed as text too.
  EXPECT_EQ(DelimitedLine({{true, "12-21-2026"}, {true, "WORD"}, {false, "25"}, {false, "88"}}),
            "\"12-21-2026\",\"WORD\",25,88\r\n");
}

// The one reader of a quoted field every log parser and the card reader use:
// it stops at the closing quote, never past the text it is given, and tells
// a doubled quote (text) from a closing one.
TEST(Files, AQuotedFieldIsReadToItsClosingQuoteOnly) {
  struct Case {
    std::string_view text;
    std::size_t at;
    std::optional<std::string_view> inside;  // nothing: no quoted field there
    bool doubled;
    // For the first row the opening quote is at 0, the nine characters of text at 1 to 9 and the
    // closing quote at 10, so reading stops at 11. Where no field is found the position must stay
    // where it was.
    std::size_t after;  // where the reader stands after it
  };
  const Case cases[] = {
      {R"("John 3:16",x)", 0, "John 3:16", false, 11},
      {R"(a,"b""c",d)", 2, R"(b""c)", true, 8},
      {R"("")", 0, "", false, 2},
      {R"("""")", 0, R"("")", true, 4},
      {R"("cut short)", 0, std::nullopt, false, 0},
      {R"("ends in a doubled quote"")", 0, std::nullopt, false, 0},
      {R"(no quote)", 0, std::nullopt, false, 0},
      {R"("x")", 3, std::nullopt, false, 3},
  };
  for (const auto& c : cases) {
    std::size_t i = c.at;
    auto got = ReadQuoted(c.text, i);
    ASSERT_EQ(got.has_value(), c.inside.has_value()) << c.text;
    EXPECT_EQ(i, c.inside ? c.after : c.at) << c.text;
    if (!got) continue;
    // The text is returned as it stands in the line, doubled quotes included; the flag tells the
    // caller that Undoubled is needed to turn each pair into one quote.
    EXPECT_EQ(got->text, *c.inside) << c.text;
    EXPECT_EQ(got->doubledQuotes, c.doubled) << c.text;
  }
  EXPECT_EQ(Undoubled(R"(b""c "" "")"), R"(b"c " ")");
}

// Every byte value at every place of a word-at-a-time scan (and its tail).
TEST(Files, PrintableAsciiIsEveryByteFromBlankToTilde) {
  for (int b = 0; b < 256; ++b) {
    const bool printable = b >= 0x20 && b <= 0x7E;
    // With words of eight bytes, 19 characters make two full words and a tail of three, so both
    // parts of the scan meet every byte value.
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text(19, 'a');
      text[at] = static_cast<char>(b);
      EXPECT_EQ(IsPrintableAscii(text), printable) << "byte " << b << " at " << at;
    }
  }
  EXPECT_TRUE(IsPrintableAscii(""));
}

TEST(Files, PatternsAndNamesIgnoreLetterCase) {
  EXPECT_TRUE(MatchesPattern("*.PAK", "word.pak"));
  EXPECT_TRUE(MatchesPattern("*.PAK", "A.B.PAK"));
  EXPECT_FALSE(MatchesPattern("*.PAK", "WORD.PAKX"));
  EXPECT_FALSE(MatchesPattern("*.PAK", "PAK"));
  TempDir d;
  d.Write("WORD.PAK", "");
  FileSystem fs(d.path);
  EXPECT_EQ(fs.Resolve("word.pak"), "WORD.PAK");
  EXPECT_EQ(fs.Resolve("other.pak"), "other.pak");
  // This needs a file system that tells letter case apart; elsewhere the write would land on
  // WORD.PAK and leave one candidate.
  d.Write("Word.pak", "");  // two candidates: the name stays as typed
  EXPECT_EQ(fs.Resolve("word.PAK"), "word.PAK");
}

TEST(Files, TypedNamesAreCp437AndFilesOnDiskUtf8) {
  TempDir d;
  d.Write("CAF\xC3\x89.PAK", std::string(441, 'x'));  // "CAFÉ.PAK" in UTF-8
  FileSystem fs(d.path);
  EXPECT_EQ(fs.Resolve("caf\x90.pak"), "CAF\x90.PAK");  // É is 144 in CP437
  // The length of 441 shows that the existing file was found; a wrongly converted name would have
  // created an empty one.
  EXPECT_EQ(fs.OpenRandom("CAF\x90.PAK", 441).Length(), 441u);
  fs.Append("\x82T\x82.DAT", "x");
  EXPECT_TRUE(d.Exists("\xC3\xA9T\xC3\xA9.DAT"));
}

TEST(Listing, EntriesAreEighteenColumnsAndGrowForLongNames) {
  // An entry is eight columns of name, four of extension and six for the directory mark or blanks.
  // A name with a second dot is not split but padded as a whole.
  EXPECT_EQ(FormatListingEntry({"WORD.PAK", false}), "WORD    .PAK      ");
  EXPECT_EQ(FormatListingEntry({"OLD.PAK", true}), "OLD     .PAK<DIR> ");
  EXPECT_EQ(FormatListingEntry({"PHILIPPIANS.PAK", false}), "PHILIPPIANS.PAK       ");
  EXPECT_EQ(FormatListingEntry({"A.B.PAK", false}), "A.B.PAK           ");
}

TEST(Listing, FourEntriesARowThenTheFreeSpace) {
  Bench b;
  for (const char* n : {"A.PAK", "B.PAK", "C.PAK", "D.PAK", "E.PAK", "notes.txt"})
    b.dir.Write(n, "");
  ListFiles(b.con, "*.PAK");
  // Four entries fill 72 of the 80 columns; the 14 blanks are the last entry's own six and the
  // eight left over.
  EXPECT_EQ(b.con.RowText(2), "A       .PAK      B       .PAK      C       .PAK      D       .PAK" +
                                  std::string(14, ' '));
  EXPECT_EQ(b.con.TextAt(3, 1, 18), "E       .PAK      ");
  EXPECT_NE(b.con.RowText(4).find("Bytes free"), std::string::npos);
  EXPECT_EQ(b.con.CursorRow(), 5);
}

TEST(Listing, NoMatchIsFileNotFoundAfterThePath) {
  Bench b;
  EXPECT_EQ(FailureOf([&] { ListFiles(b.con, "*.PAK"); }).number, 53);
  // The cursor on row 2 shows that the path line was already printed when the failure came.
  EXPECT_EQ(b.con.CursorRow(), 2);
}

}  // namespace
}  // namespace kestrane::console
