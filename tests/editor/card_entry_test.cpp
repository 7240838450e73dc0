#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "editor/editor.hpp"
#include "editor_fixture.hpp"

namespace kestrane::editor {
namespace {

using pak::EncodeRecord;
using testing::Card;
using testing::PakFiles;
using testing::PakOf;
using testing::ShowsEditMenu;
using testing::ThreeCards;
using testing::TypeCard;
using testkit::Bench;

const std::string kCheck = "Is everything typed above correct (Y/N)?";
const std::string kMore = "Any More Verses (Y/N)?";

TEST(CardEntry, ANewPakTypedFromScratch) {
  Bench b;
  auto card = Card("JOHN 3:16",
                   {"For God so loved the world, that he gave his only Son,",
                    "that whoever believes in him", "should not perish", "but have eternal life."});
  b.hp.Keys({"4", "2"}).Type("NEW.PAK\r");
  TypeCard(b.hp, card);
  // What the file holds while each question waits: a card reaches the disk
  // on "Y", before "Any More Verses" is asked.
  std::vector<std::string> atCheck, atMore;
  b.hp.onKeyWait = [&] {
    if (b.ScreenHas(kCheck)) atCheck.push_back(b.dir.Read("NEW.PAK"));
    if (b.ScreenHas(kMore)) atMore.push_back(b.dir.Read("NEW.PAK"));
  };
  b.hp.Keys({"Y", "N"});
  b.RunFromMenu();

  ASSERT_EQ(atCheck.size(), 1u);
  EXPECT_EQ(atCheck[0], "");
  ASSERT_EQ(atMore.size(), 1u);
  EXPECT_EQ(atMore[0].size(), 441u);

  std::string bytes = b.dir.Read("NEW.PAK");
  std::string expected =
      "JOHN 3:16      \\" + pak::Fit("For God so loved the world, that he gave his only Son,", 70) +
      "\\" + pak::Fit("that whoever believes in him", 70) + "\\" +
      pak::Fit("should not perish", 70) + "\\" + pak::Fit("but have eternal life.", 70) + "\\" +
      std::string(70, ' ') + "\\" + std::string(70, ' ');
  EXPECT_EQ(bytes, expected);
  EXPECT_TRUE(ShowsEditMenu(b)) << b.Dump();
  EXPECT_FALSE(b.program.st.PakFile.IsOpen());
}

TEST(CardEntry, TheEntryScreenOfANewPak) {
  Bench b;
  b.hp.Keys({"4", "2"}).Type("new.pak\r");
  b.RunFromMenu();
  EXPECT_TRUE(b.dir.Exists("new.pak"));  // created empty by the open
  EXPECT_EQ(b.dir.Read("new.pak"), "");
  EXPECT_EQ(b.Text(2, 30, 19), " NEW.PAK - VERSE 1 ") << b.Dump();
  EXPECT_EQ(b.Text(18, 17, 48), " Input your Reference and Verse and press ENTER ");
  EXPECT_EQ(b.Text(5, 4, 29), "1:Reference : ...............");
  EXPECT_EQ(b.Attr(5, 4), testkit::Colors(0, 7));
  EXPECT_EQ(b.Attr(18, 17), testkit::Colors(0, 3));
}

TEST(CardEntry, ANameWithoutAnExtensionIsUsedAsTyped) {
  Bench b;
  b.hp.Keys({"4", "2"}).Type("notes\rREF\r\r\r\r\r\r\rYN");
  b.RunFromMenu();
  EXPECT_TRUE(ShowsEditMenu(b)) << b.Dump();
  EXPECT_EQ(b.dir.Read("notes"), EncodeRecord(Card("REF")));
  EXPECT_TRUE(PakFiles(b).empty());  // not one of the "*.PAK" files
}

TEST(CardEntry, AnExistingPakOfThreeCardsReceivesCardFour) {
  Bench b;
  auto cards = ThreeCards();
  b.dir.Write("WORD.PAK", PakOf(cards));
  auto fourth = Card("1 JOHN 1:9", {"If we confess our sins,"});
  // Typed in small letters: the header shows capitals, and the PAK on disk
  // is the one meant.
  b.hp.Keys({"4", "2"}).Type("word.pak\r");
  std::string header;
  b.hp.onKeyWait = [&] {
    if (header.empty() && b.ScreenHas(" - VERSE")) header = b.Text(2, 30, 20);
  };
  TypeCard(b.hp, fourth);
  b.hp.Keys({"Y", "N"});
  b.RunFromMenu();
  EXPECT_EQ(header, " WORD.PAK - VERSE 4 ");
  cards.push_back(fourth);
  EXPECT_EQ(b.dir.Read("WORD.PAK"), PakOf(cards));
  EXPECT_EQ(PakFiles(b), std::vector<std::string>{"WORD.PAK"});
}

TEST(CardEntry, EnterOnEveryLineGivesABlankCardAndF1IsIgnoredThroughout) {
  Bench b;
  const std::string f1 = console::key::F1;
  b.hp.Keys({"4", "2", f1}).Type("BLANK.PAK\r").Keys({f1}).Type("\r\r\r\r\r\r\r");
  b.hp.Keys({f1, "Y", f1, "N"});
  b.RunFromMenu();
  EXPECT_TRUE(ShowsEditMenu(b)) << b.Dump();
  EXPECT_TRUE(b.hp.AudibleTones().empty());
  std::string expected(15, ' ');
  for (int i = 0; i < 6; ++i) expected += "\\" + std::string(70, ' ');
  EXPECT_EQ(b.dir.Read("BLANK.PAK"), expected);
}

TEST(CardEntry, TheFifteenthReferenceCharacterMovesOnToLineTwo) {
  Bench b;
  b.hp.Keys({"4", "2"}).Type("A.PAK\r").Type("ABCDEFGHIJKLMNO").Type("X\r\r\r\r\r\rYN");
  b.RunFromMenu();
  EXPECT_EQ(b.dir.Read("A.PAK"), EncodeRecord(Card("ABCDEFGHIJKLMNO", {"X"})));
}

TEST(CardEntry, VerseLinesSoundTheirTonesAtSixtyAndFromSixtySix) {
  // Characters typed into verse line 1 -> tones heard so far.
  struct Case {
    int typed;
    std::size_t tones;
  };
  for (auto [typed, tones] :
       {Case{59, 0}, Case{60, 1}, Case{65, 1}, Case{66, 2}, Case{69, 5}, Case{70, 6}}) {
    Bench b;
    b.hp.Keys({"4", "2"}).Type("T.PAK\rREF\r").Type(std::string(typed, 'v'));
    b.RunFromMenu();
    auto heard = b.hp.AudibleTones();
    EXPECT_EQ(heard.size(), tones) << typed;
    for (auto t : heard) EXPECT_EQ(t, (console::ToneEvent{60, 3}));
  }
  // A line typed full needs no Enter and is stored whole.
  Bench b;
  std::string full(70, 'w');
  b.hp.Keys({"4", "2"}).Type("T.PAK\rREF\r").Type(full).Type("\r\r\r\r\rYN");
  b.RunFromMenu();
  EXPECT_EQ(b.dir.Read("T.PAK"), EncodeRecord(Card("REF", {full})));
}

TEST(CardEntry, CorrectLineRefusesOtherKeysAndReplacesOneLine) {
  auto typed =
      Card("REF 1", {"line one", "line two", "line three", "line four", "line five", "line six"});
  auto script = [&](Bench& b) {
    b.hp.Keys({"4", "2"}).Type("C.PAK\r");
    TypeCard(b.hp, typed);
    b.hp.Keys({"N", "0", "8", "9", "x", "\r", console::key::Esc, console::key::F1, "3"});
    b.hp.Type("first try\r");
    b.hp.Keys({"N", "3"}).Type("corrected\r");
  };
  Bench b;
  script(b);
  b.RunFromMenu();
  EXPECT_EQ(b.hp.AudibleTones().size(), 7u);
  // Back at the check, nothing written yet; line 3 (verse line 2) replaced,
  // the others as typed.
  EXPECT_TRUE(b.ScreenHas(kCheck)) << b.Dump();
  EXPECT_EQ(b.dir.Read("C.PAK"), "");
  EXPECT_EQ(b.Text(7, 4, 73), "3: " + pak::Fit("corrected", 70));
  EXPECT_EQ(b.Text(6, 4, 73), "2: " + pak::Fit("line one", 70));
  EXPECT_EQ(b.Text(5, 4, 31), "1: Reference >> REF 1          ");
  EXPECT_EQ(b.Text(11, 4, 73), "7: " + pak::Fit("line six", 70));
  EXPECT_FALSE(b.ScreenHas("Type in correction"));
  EXPECT_FALSE(b.ScreenHas("first try"));

  Bench done;
  script(done);
  done.hp.Keys({"Y", "N"});
  done.RunFromMenu();
  auto expected = typed;
  expected.lines[1] = pak::Fit("corrected", 70);
  EXPECT_EQ(done.dir.Read("C.PAK"), EncodeRecord(expected));
}

TEST(CardEntry, TheCorrectionPromptAndItsBox) {
  Bench b;
  b.hp.Keys({"4", "2"}).Type("C.PAK\r\r\r\r\r\r\r\rN");
  std::string asked;
  b.hp.onKeyWait = [&] {
    if (asked.empty() && b.ScreenHas("Enter Line Number")) asked = b.Text(18, 4, 61);
  };
  b.hp.Keys({"5"});
  b.RunFromMenu();
  EXPECT_EQ(asked, "                      Enter Line Number to Edit >>>          ");
  EXPECT_EQ(b.Text(15, 26, 34), "Type in correction and press ENTER") << b.Dump();
  EXPECT_EQ(b.Attr(15, 26), testkit::Colors(15, 1));
  EXPECT_EQ(b.Text(18, 4, 73), "5: " + std::string(70, '.'));
  EXPECT_EQ(b.Attr(18, 4), testkit::Colors(0, 7));
}

TEST(CardEntry, MoreVersesIgnoresOtherKeysAndYesStartsTheNextCard) {
  Bench b;
  b.hp.Keys({"4", "2"}).Type("M.PAK\rFIRST\r\r\r\r\r\r\rY");
  b.hp.Keys({console::key::Up, "x", "\r", "y"});
  b.RunFromMenu();
  EXPECT_EQ(b.Text(2, 30, 17), " M.PAK - VERSE 2 ") << b.Dump();
  EXPECT_EQ(b.Text(5, 4, 29), "1:Reference : ...............");
  EXPECT_EQ(b.Text(6, 4, 74), std::string(74, ' '));  // the box emptied
  EXPECT_EQ(b.dir.Read("M.PAK").size(), 441u);
  EXPECT_TRUE(b.hp.AudibleTones().empty());

  Bench two;
  two.hp.Keys({"4", "2"}).Type("M.PAK\rFIRST\r\r\r\r\r\r\rYy");
  two.hp.Type("SECOND\r\r\r\r\r\r\rYN");
  two.RunFromMenu();
  EXPECT_EQ(two.dir.Read("M.PAK"), PakOf({Card("FIRST"), Card("SECOND")}));
}

// A paste fills the fields as typing would, but what is left of it once they
// are full never answers a question.
TEST(CardEntry, APasteFillsTheFieldsAndNeverAnswersAQuestion) {
  // 440 characters full of answers: 435 fill the reference and the six
  // lines, the last five would have confirmed the card and ended the entry.
  std::string paste;
  while (paste.size() < 440) paste += "YyNn ";
  Bench full;
  full.hp.Keys({"4", "2"}).Type("P.PAK\r").Paste(paste);
  full.RunFromMenu();
  EXPECT_TRUE(full.scriptEnded);
  EXPECT_TRUE(full.ScreenHas(kCheck)) << full.Dump();
  EXPECT_EQ(full.dir.Read("P.PAK"), "") << "a card nobody confirmed was written";
  EXPECT_EQ(full.program.st.EditLines[1], paste.substr(0, 15));
  EXPECT_EQ(full.program.st.EditLines[7], paste.substr(15 + 5 * 70, 70));

  // Line ends in a paste end the fields; a paste at a question is dropped
  // and the typed answers count.
  Bench lines;
  lines.hp.Keys({"4", "2"}).Type("L.PAK\r").Paste("JOHN 3:16\nFor God so loved\n\n\n\n\n\n");
  lines.hp.Paste("Y").Keys({"Y"}).Paste("N").Keys({"N"});
  lines.RunFromMenu();
  EXPECT_EQ(lines.dir.Read("L.PAK"), PakOf({Card("JOHN 3:16", {"For God so loved"})}));
  EXPECT_TRUE(ShowsEditMenu(lines)) << lines.Dump();

  // At "Any More Verses" too.
  Bench more;
  more.hp.Keys({"4", "2"}).Type("M.PAK\rFIRST\r\r\r\r\r\r\rY").Paste("NNN");
  more.RunFromMenu();
  EXPECT_TRUE(more.scriptEnded);
  EXPECT_TRUE(more.ScreenHas(kMore)) << more.Dump();
  EXPECT_EQ(more.dir.Read("M.PAK").size(), 441u);
}

TEST(CardEntry, ABackslashTypedInALineIsKeptAndTheSeparatorsStayFixed) {
  Bench b;
  b.hp.Keys({"4", "2"}).Type("S.PAK\rA\\B\ron\\off\r\r\r\r\r\\\rYN");
  b.RunFromMenu();
  std::string bytes = b.dir.Read("S.PAK");
  EXPECT_EQ(bytes, EncodeRecord(Card("A\\B", {"on\\off", "", "", "", "", "\\"})));
  for (int offset : {15, 86, 157, 228, 299, 370}) EXPECT_EQ(bytes[offset], '\\') << offset;
}

TEST(CardEntry, ABadNameGoesByTheTrapRules) {
  // An empty name: back to the edit menu, nothing created.
  Bench empty;
  empty.hp.Keys({"4", "2", "\r"});
  empty.RunFromMenu();
  EXPECT_TRUE(ShowsEditMenu(empty)) << empty.Dump();
  EXPECT_TRUE(PakFiles(empty).empty());
  EXPECT_EQ(empty.hp.files.List("*").size(), 1u);  // SCORE.DAT only

  // A name the file system refuses has no rule: the program ends with its text.
  Bench bad;
  bad.hp.Keys({"4", "2"}).Type("A*.PAK\r").Keys({"x"});
  bad.RunFromMenu();
  EXPECT_FALSE(bad.scriptEnded);
  EXPECT_EQ(bad.result.farewell, std::vector<std::string>{"Bad file name"});
  EXPECT_TRUE(PakFiles(bad).empty());
}

TEST(CardEntry, AHugePakIsExtendedWithoutReadingIt) {
  Bench b;
  constexpr long kRecords = 100000;
  {
    // Sparse: only the last record holds text.
    auto f = b.hp.files.OpenRandom("BIG.PAK", 441);
    f.Write(kRecords, EncodeRecord(Card("LAST")));
  }
  b.hp.Keys({"4", "2"}).Type("BIG.PAK\rNEXT\r\r\r\r\r\r\rYN");
  std::string header;
  b.hp.onKeyWait = [&] {
    if (header.empty() && b.ScreenHas(" - VERSE")) header = b.Text(2, 30, 23);
  };
  b.RunFromMenu();
  EXPECT_EQ(header, " BIG.PAK - VERSE 100001");
  auto tail = b.hp.files.ReadRange("BIG.PAK", 441ull * (kRecords - 1), 2 * 441);
  EXPECT_EQ(tail, EncodeRecord(Card("LAST")) + EncodeRecord(Card("NEXT")));
}

}  // namespace
}  // namespace kestrane::editor
