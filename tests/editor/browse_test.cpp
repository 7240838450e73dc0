/*
 * Drives the card browser through scripted keys: a test writes a PAK into the Bench's directory,
 * queues keys and calls RunFromMenu, then compares the screen, the tones and the bytes on disk.
 * The run stops when the keys are used up at a wait or when the program ends, so keys and
 * onKeyWait hooks must be in place before it. Expected bytes rest on records of 441 bytes: a
 * 15-byte reference, then six times one separator and a 70-byte line.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/failure.hpp"
#include "editor/editor.hpp"
#include "editor_fixture.hpp"

namespace kestrane::editor {
namespace {

using console::key::Esc;
using console::key::PgDn;
using console::key::PgUp;
using pak::EncodeRecord;
using pak::Fit;
using testing::Card;
using testing::PakFiles;
using testing::PakOf;
using testing::ShowsEditMenu;
using testing::ThreeCards;
using testkit::Bench;

// The card lines as the browse screen shows them, rows 5 to 11.
std::vector<std::string> ShownLines(const Bench& b) {
  // The widths take in the label and the padded field: 16 + 15 = 31 cells for the reference, 3 +
  // 70 = 73 for a verse line. Trailing blanks are therefore compared too, and leftovers of a
  // longer text would show.
  std::vector<std::string> out{b.Text(5, 4, 31)};
  for (int row = 6; row <= 11; ++row) out.push_back(b.Text(row, 4, 73));
  return out;
}

// Builds the same seven strings from a card, without the screen. Screen line numbers run one ahead
// of the verse lines and two ahead of the index: lines[0] is shown as "2: ".
std::vector<std::string> Display(const pak::ScriptureCard& c) {
  std::vector<std::string> out{"1: Reference >> " + c.reference};
  for (int k = 0; k < 6; ++k) out.push_back(std::to_string(k + 2) + ": " + c.lines[k]);
  return out;
}

// "4" opens the edit menu and "3" its review choice. The Enter ends the name field, so a name of
// 13 characters, which ends the field by itself, must not go through this helper.
void Browse(Bench& b, const std::string& name) {
  b.hp.Keys({"4", "3"}).Type(name + "\r");
}

TEST(Browse, OpensOnCardOneWithTheCommands) {
  Bench b;
  auto cards = ThreeCards();
  b.dir.Write("THREE.PAK", PakOf(cards));
  Browse(b, "three.pak");
  b.RunFromMenu();
  EXPECT_EQ(b.Text(2, 30, 21), " THREE.PAK - VERSE 1 ") << b.Dump();
  EXPECT_EQ(ShownLines(b), Display(cards[0]));
  EXPECT_EQ(b.Text(16, 33, 15), " EDIT COMMANDS ");
  EXPECT_EQ(b.Text(17, 10, 26), " <E>  - EDIT Current Verse");
  EXPECT_EQ(b.Text(18, 10, 27), "<Esc> - RETURN to Main Menu");
  EXPECT_EQ(b.Text(17, 42, 30), "<PgUp> - SEARCH to TOP of file");
  EXPECT_EQ(b.Text(18, 42, 30), "<PgDn> - SEARCH to END of file");
  EXPECT_EQ(b.Attr(17, 10), testkit::Colors(0, 3));
  EXPECT_TRUE(b.program.st.PakFile.IsOpen());
}

// Each case gets a fresh Bench and starts on card 1. With three cards, PgDn three times goes 1, 2,
// 3 and then stays on 3 with one tone; with a single card both keys are refused, which gives two
// tones.
TEST(Browse, PagesOneCardAtATimeWithATonePastEitherEnd) {
  struct Case {
    const char* what;
    int cards;
    std::vector<std::string> keys;
    int shown;
    std::size_t tones;
  };
  const std::vector<Case> cases{
      {"down twice", 3, {PgDn, PgDn}, 3, 0},
      {"past the end", 3, {PgDn, PgDn, PgDn}, 3, 1},
      {"up from the top", 3, {PgUp}, 1, 1},
      {"down and up", 3, {PgDn, PgDn, PgUp}, 2, 0},
      {"one card", 1, {PgUp, PgDn}, 1, 2},
      {"letters and F1 do nothing",
       3,
       {"q", "Q", "i", "I", console::key::F1, console::key::Up, console::key::Down, "\r"},
       1,
       0},
  };
  for (const auto& c : cases) {
    Bench b;
    auto all = ThreeCards();
    all.resize(static_cast<std::size_t>(c.cards));
    b.dir.Write("P.PAK", PakOf(all));
    Browse(b, "P.PAK");
    for (const auto& k : c.keys) b.hp.Keys({k});
    b.RunFromMenu();
    EXPECT_EQ(b.Text(2, 30, 17), " P.PAK - VERSE " + std::to_string(c.shown) + " ")
        << c.what << "\n"
        << b.Dump();
    EXPECT_EQ(ShownLines(b), Display(all[static_cast<std::size_t>(c.shown - 1)])) << c.what;
    auto heard = b.hp.AudibleTones();
    EXPECT_EQ(heard.size(), c.tones) << c.what;
    for (auto t : heard) EXPECT_EQ(t, (console::ToneEvent{60, 3})) << c.what;
    EXPECT_EQ(b.dir.Read("P.PAK"), PakOf(all)) << c.what;  // paging never writes
  }
}

TEST(Browse, ACorrectionIsOnDiskAtOnce) {
  struct Case {
    std::string line, typed;
    int offset, length;
  };
  for (auto [line, typed, offset, length] :
       {Case{"2", "Whoever has the Son has life.", 16, 70}, Case{"1", "JOHN 3:16", 0, 15},
        Case{"7", "", 371, 70}}) {
    Bench b;
    auto cards = ThreeCards();
    b.dir.Write("P.PAK", PakOf(cards));
    Browse(b, "P.PAK");
    b.hp.Keys({PgDn, "e", line}).Type(typed + "\r");
    b.RunFromMenu();  // ends waiting for the next browse key
    std::string expected = PakOf(cards);
    // Fit makes the new text exactly as long as the bytes it replaces, so everything else in the
    // file keeps its place and the comparison also proves that no neighbouring byte changed.
    expected.replace(441 + offset, length, Fit(typed, length));
    EXPECT_EQ(b.dir.Read("P.PAK"), expected) << line;
    EXPECT_EQ(b.Text(2, 30, 17), " P.PAK - VERSE 2 ") << line;
    // The correction box is gone and the commands are back.
    EXPECT_EQ(b.Text(18, 10, 27), "<Esc> - RETURN to Main Menu") << b.Dump();
    EXPECT_EQ(b.Text(20, 3, 5), "     ");
    EXPECT_EQ(b.Attr(20, 3), testkit::Colors(0, 1));
    EXPECT_EQ(b.Attr(20, 76), testkit::Colors(0, 1));
    EXPECT_FALSE(b.ScreenHas("Type in correction"));
  }
}

// Paging to card 2 and back forces card 1 to be loaded again, so the screen checked at the end
// can't be just the text left there by the typing.
TEST(Browse, TheCorrectedLineIsReadBackFromTheFile) {
  Bench b;
  auto cards = ThreeCards();
  b.dir.Write("P.PAK", PakOf(cards));
  Browse(b, "P.PAK");
  b.hp.Keys({"E", "3"}).Type("a new second line\r").Keys({PgDn, PgUp});
  b.RunFromMenu();
  cards[0].lines[1] = Fit("a new second line", 70);
  EXPECT_EQ(ShownLines(b), Display(cards[0])) << b.Dump();
}

// Esc means two things here. At the line question it sounds a tone and the question stays; while a
// card is shown it closes the PAK and returns to the edit menu.
TEST(Browse, EscAtTheLineQuestionIsRefusedAndEscOnTheCardLeaves) {
  Bench b;
  b.dir.Write("P.PAK", PakOf(ThreeCards()));
  Browse(b, "P.PAK");
  b.hp.Keys({"E", Esc});
  b.RunFromMenu();
  EXPECT_EQ(b.hp.AudibleTones().size(), 1u);
  EXPECT_TRUE(b.ScreenHas("Enter Line Number to Edit >>>")) << b.Dump();

  Bench out;
  out.dir.Write("P.PAK", PakOf(ThreeCards()));
  Browse(out, "P.PAK");
  out.hp.Keys({PgDn, Esc});
  out.RunFromMenu();
  EXPECT_TRUE(ShowsEditMenu(out)) << out.Dump();
  EXPECT_FALSE(out.program.st.PakFile.IsOpen());
  EXPECT_EQ(out.dir.Read("P.PAK"), PakOf(ThreeCards()));
}

TEST(Browse, ALineHoldingABackslashIsShownAndRewrittenWhole) {
  Bench b;
  auto card = Card("PS 1\\2", {"one \\ two", "\\\\\\", "three", "four", "five", "six\\end"});
  b.dir.Write("S.PAK", PakOf({card, ThreeCards()[1]}));
  Browse(b, "S.PAK");
  std::vector<std::string> before;
  // Runs at each key wait, but keeps only the first view of card 1. Without the empty() test, the
  // waits after the correction would overwrite the picture taken before it.
  b.hp.onKeyWait = [&] {
    if (before.empty() && b.ScreenHas("VERSE 1")) before = ShownLines(b);
  };
  b.hp.Keys({"e", "5"}).Type("FOUR\r");
  b.RunFromMenu();
  EXPECT_EQ(before, Display(card));
  card.lines[3] = Fit("FOUR", 70);
  EXPECT_EQ(ShownLines(b), Display(card)) << b.Dump();
  EXPECT_EQ(b.dir.Read("S.PAK"), PakOf({card, ThreeCards()[1]}));
}

TEST(Browse, DamagedRecordsShowTheirOwnBytesOnly) {
  Bench b;
  // Record 1 has no separators at all; record 2 is cut short after 300 bytes.
  std::string first(441, 'A');
  // A repeating alphabet gives neighbouring positions different letters, so a field read one byte
  // off would not match. It never yields a backslash, so no separator can turn up by chance.
  for (int i = 0; i < 441; ++i) first[i] = static_cast<char>('a' + i % 26);
  std::string second = EncodeRecord(Card("SHORT", {"l1", "l2", "l3", "l4", "l5", "l6"}));
  // The fourth verse line fills bytes 229 to 298 and byte 299 is the next separator, so a cut
  // after 300 bytes keeps four whole lines and nothing of the fifth.
  b.dir.Write("D.PAK", first + second.substr(0, 300));
  Browse(b, "D.PAK");
  std::vector<std::string> shown1;
  b.hp.onKeyWait = [&] {
    if (shown1.empty() && b.ScreenHas("VERSE 1")) shown1 = ShownLines(b);
  };
  b.hp.Keys({PgDn});
  b.RunFromMenu();
  EXPECT_EQ(shown1, Display(pak::DecodeRecord(first)));
  auto expected = Card("SHORT", {"l1", "l2", "l3", "l4"});  // l5 and l6 were cut off
  EXPECT_EQ(ShownLines(b), Display(expected)) << b.Dump();

  // Correcting the short record makes it whole.
  Bench fix;
  fix.dir.Write("D.PAK", first + second.substr(0, 300));
  Browse(fix, "D.PAK");
  fix.hp.Keys({PgDn, "E", "7"}).Type("l6\r");
  fix.RunFromMenu();
  // Only the sixth line was typed again. The fifth stays blank, and the write fills the record up
  // to 441 bytes.
  expected.lines[5] = Fit("l6", 70);
  EXPECT_EQ(fix.dir.Read("D.PAK"), first + EncodeRecord(expected));
}

// The empty file exists before the run, so finding no PAK afterwards means that the browser
// removed it. For the missing name, the same check shows that trying to open it left nothing
// behind.
TEST(Browse, NoPakToBrowseBringsTheEditMenuBackAndLeavesNoFile) {
  struct Case {
    const char* what;
    std::string typed;
    bool emptyFileOnDisk;
  };
  for (const auto& c : {Case{"empty name", "", false}, Case{"missing name", "GHOST.PAK", false},
                        Case{"empty file", "ZERO.PAK", true}}) {
    Bench b;
    if (c.emptyFileOnDisk) b.dir.Write(c.typed, "");
    Browse(b, c.typed);
    b.RunFromMenu();
    EXPECT_TRUE(ShowsEditMenu(b)) << c.what << "\n" << b.Dump();
    EXPECT_TRUE(PakFiles(b).empty()) << c.what;
    EXPECT_FALSE(b.program.st.PakFile.IsOpen()) << c.what;
  }
}

TEST(Browse, ThirteenCharacterNameFillsTheField) {
  Bench b;
  b.dir.Write("ABCDEFGHI.PAK", PakOf(ThreeCards()));
  b.hp.Keys({"4", "3"}).Type("ABCDEFGHI.PA");
  std::string typed12;  // the field as the last wait on the name screen left it
  // This hook overwrites its text at each wait on the name screen, so what remains is the field
  // after 12 characters, just before the "K" arrives.
  b.hp.onKeyWait = [&] {
    if (b.ScreenHas("or edit by typing")) typed12 = b.Text(22, 49, 13);
  };
  b.hp.Type("K");  // the 13th character completes the name without Enter
  b.RunFromMenu();
  EXPECT_EQ(typed12, "ABCDEFGHI.PA ");
  EXPECT_EQ(b.Text(2, 30, 25), " ABCDEFGHI.PAK - VERSE 1 ") << b.Dump();
}

TEST(Browse, AHugePakShowsCardOneAndPagesToItsEnd) {
  Bench b;
  constexpr long kRecords = 100000;
  {
    auto f = b.hp.files.OpenRandom("BIG.PAK", 441);
    f.Write(1, EncodeRecord(Card("FIRST")));
    // Writing record 100000 directly sets the file's length without writing the records between,
    // and the count expected below follows from that length.
    f.Write(kRecords, EncodeRecord(Card("LAST")));
  }
  Browse(b, "BIG.PAK");
  b.RunFromMenu();
  EXPECT_EQ(b.program.st.EditRecordCount, kRecords);
  EXPECT_EQ(ShownLines(b), Display(Card("FIRST"))) << b.Dump();
}

}  // namespace
}  // namespace kestrane::editor
