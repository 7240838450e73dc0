/*
 * Checks how a card file named by the user is read into the program's card table and what the
 * screen shows meanwhile. The first group calls LoadPak directly through Loader. The second lets
 * SelectAndLoadPak draw the prompt, take the name from scripted keys and do the load itself. A
 * Bench carries the directory, the simulated terminal and the program state, so one test can
 * compare all three. Files, fault hooks, frame recording and Shots have to be set up before the
 * call they are meant to affect or observe.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "base/failure.hpp"
#include "console/keys.hpp"
#include "kit/nobody.hpp"
#include "pak/pak_fixture.hpp"
#include "selection/selection.hpp"

namespace kestrane::pak {
namespace {

using console::Failure;
using console::FailureSite;
using testkit::Bench;
using testkit::Card;
using testkit::Colors;
using testkit::FailureOf;
using testkit::NumberedCards;
using testkit::PakOf;
using testkit::RowOf;
using testkit::Shots;
using testkit::TextOf;

// A bench with the tables allocated, as the drill start leaves them.
struct Loader : Bench {
  // The tables must exist before LoadPak fills them. The selection tests that get as far as a load
  // call PrepareTables themselves.
  Loader() { PrepareTables(program); }
  LoadOutcome Load(const std::string& name) { return LoadPak(program, name); }
};

// The file is stored in capitals and asked for in small letters, so this load also depends on the
// lookup that ignores case.
TEST(LoadPak, ShowsTheLoadingBoxNameAndRedCounterAndFillsTheTable) {
  Loader b;
  auto cards = NumberedCards(3);
  // The odd card out: trailing blanks in the reference, an empty line and an indented one. It must
  // come back from its fixed-width fields unchanged.
  cards[1] = Card("ROMANS 6:23    ", {"For the wages of sin is death;   ", "", "  indented"});
  b.dir.Write("WORD.PAK", PakOf(cards));
  ASSERT_EQ(b.Load("word.pak"), LoadOutcome::Loaded);

  // Text takes row, column and length. The 40 cells from column 9 are 23 blanks and then the
  // message, so "Loading" starts at column 32 and the name at column 40, where later tests look
  // for it.
  EXPECT_EQ(b.Text(13, 9, 40), "                       Loading WORD.PAK ") << b.Dump();
  EXPECT_EQ(b.Attr(13, 40), Colors(1, 7));
  EXPECT_EQ(b.Text(12, 8, 1), "╒");  // border 4
  // The count has a blank on each side, so a single digit stands at column 40, the cell whose
  // colour is checked next.
  EXPECT_EQ(b.Text(14, 39, 3), " 3 ");
  EXPECT_EQ(b.Attr(14, 40), Colors(4, 7));
  EXPECT_EQ(b.Text(1, 1, 1), "┌");  // the frame behind it
  // These are the colours the load leaves set for whatever prints next, not those of the box.
  EXPECT_EQ(b.con.Foreground(), 14);
  EXPECT_EQ(b.con.Background(), 0);

  const auto& st = b.program.st;
  EXPECT_EQ(st.CardCount, 3);
  EXPECT_EQ(st.PakRecordCount, 3);
  // The table counts from 1 and the vector from 0: slot c holds cards[c - 1], so slot 2 below is
  // the odd card.
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(st.CardTable[static_cast<std::size_t>(c)], cards[c - 1]);
  EXPECT_EQ(st.CardTable[2].lines[0], Fit("For the wages of sin is death;", 70));
  EXPECT_FALSE(st.PakFile.IsOpen());
  EXPECT_EQ(b.dir.Read("WORD.PAK"), PakOf(cards));  // read, never written
}

// The box is on the terminal before the file is read, and the counter moves
// on it while the cards load.
TEST(LoadPak, TheLoadingBoxAndItsCounterArePresentedWhileTheCardsLoad) {
  Loader b;
  // 120 cards fill the table, which gives the counter its longest run.
  b.dir.Write("WORD.PAK", PakOf(NumberedCards(120)));
  b.hp.recordFrames = true;
  ASSERT_EQ(b.Load("word.pak"), LoadOutcome::Loaded);
  const auto& frames = b.hp.frames;
  ASSERT_FALSE(frames.empty());
  EXPECT_NE(frames.front().find("Loading WORD.PAK"), std::string::npos) << frames.front();
  // Row 14 of the first frame: the box's empty line, no count yet.
  std::vector<int> counts;
  for (const auto& f : frames) {
    ASSERT_NE(f.find("Loading WORD.PAK"), std::string::npos) << f;
    std::size_t row14 = 0;
    // A frame is text with one line per screen row. Skipping 13 line ends leaves row14 at the
    // first character of row 14.
    for (int r = 1; r < 14; ++r) row14 = f.find('\n', row14) + 1;
    std::string line = f.substr(row14, f.find('\n', row14) - row14);
    std::size_t digit = line.find_first_of("0123456789");
    // A row without a digit adds no count. Otherwise stoi starts at the first digit and stops
    // after the last, so " 12 " gives 12.
    if (digit != std::string::npos) counts.push_back(std::stoi(line.substr(digit)));
  }
  ASSERT_FALSE(counts.empty());
  // Fewer counts than frames means that at least one frame showed the box with no number in it.
  EXPECT_LT(counts.size(), frames.size()) << "the box was shown before the first card was read";
  // Equal neighbours pass, since two frames may show the same count, but the counter may not go
  // backwards.
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  EXPECT_EQ(counts.front(), 1);
  EXPECT_EQ(counts.back(), 120);
}

// Two names that differ only in case need a file system that keeps them apart. The files hold 1
// and 2 cards, so CardCount tells which was read. The second load also has to replace the first:
// adding to it would give 3.
TEST(LoadPak, TheExactNameWinsOverACaseInsensitiveMatch) {
  Loader b;
  b.dir.Write("word.pak", PakOf(NumberedCards(1)));
  b.dir.Write("WORD.PAK", PakOf(NumberedCards(2)));
  ASSERT_EQ(b.Load("word.pak"), LoadOutcome::Loaded);
  EXPECT_EQ(b.program.st.CardCount, 1);
  ASSERT_EQ(b.Load("WORD.PAK"), LoadOutcome::Loaded);
  EXPECT_EQ(b.program.st.CardCount, 2);
}

TEST(LoadPak, PaksOf120And121RecordsAndAShortLastRecord) {
  struct Case {
    int records;
    int extraBytes;  // a short record after the whole ones
    int cardCount;
    // The number of records in the file, not cut to the table's size as cardCount is. A last part
    // counts as a record when it is over half of one: 2 * 441 + 300 bytes is 2.68 records and
    // gives 3, while 2 * 441 + 200 is 2.45 and gives 2.
    long recordCount;
  } cases[] = {
      {1, 0, 1, 1},       {120, 0, 120, 120},
      {121, 0, 120, 121},  // the table holds 120; the log still counts the file
      {2, 300, 3, 3},      // 300 of 441 bytes: a card, its missing bytes blank
      {2, 200, 2, 2},      // under half a record: not a card
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + "+" + std::to_string(c.extraBytes));
    Loader b;
    // One card more than the whole records, so that there is always one to cut the short record
    // from. With extraBytes 0 the cut is empty and nothing is appended.
    auto cards = NumberedCards(c.records + 1);
    std::string bytes = PakOf({cards.begin(), cards.begin() + c.records});
    bytes += EncodeRecord(cards[static_cast<std::size_t>(c.records)])
                 .substr(0, static_cast<std::size_t>(c.extraBytes));
    b.dir.Write("BIG.PAK", bytes);
    ASSERT_EQ(b.Load("BIG.PAK"), LoadOutcome::Loaded);
    const auto& st = b.program.st;
    EXPECT_EQ(st.CardCount, c.cardCount);
    EXPECT_EQ(st.PakRecordCount, c.recordCount);
    // The width follows the number: " 3 " is 3 cells and " 120 " is 5, both starting at column 39.
    std::string counter = " " + std::to_string(c.cardCount) + " ";
    EXPECT_EQ(b.Text(14, 39, static_cast<int>(counter.size())), counter);
    // The last whole card that fits. For 121 records this is slot 120, compared with cards[119],
    // so record 121 must not have overwritten it.
    int whole = std::min(c.records, 120);
    EXPECT_EQ(st.CardTable[static_cast<std::size_t>(whole)],
              cards[static_cast<std::size_t>(whole - 1)]);
    if (c.cardCount > c.records) {
      // The short record: its 300 bytes are the reference, line 1 and part of
      // line 4; everything after is blank, never another card's text.
      const auto& last = st.CardTable[static_cast<std::size_t>(c.cardCount)];
      EXPECT_EQ(last.reference, Fit("REF 3", 15));
      EXPECT_EQ(last.lines[0], Fit("LINE ONE OF 3", 70));
      for (int k = 1; k < 6; ++k)
        EXPECT_EQ(last.lines[static_cast<std::size_t>(k)], std::string(70, ' '));
    }
  }
}

TEST(LoadPak, AMissingOrEmptyFileIsRemovedAgainAndReportedEmpty) {
  // A name that does not exist and a file of no bytes must end alike, because opening a missing
  // name creates it empty.
  for (bool existed : {false, true}) {
    Loader b;
    if (existed) b.dir.Write("NOSUCH.PAK", "");
    EXPECT_EQ(b.Load("nosuch.pak"), LoadOutcome::Empty);
    EXPECT_EQ(b.Text(13, 40, 10), "NOSUCH.PAK") << b.Dump();
    // The file could have been created as typed or in capitals, so both spellings must be gone.
    EXPECT_FALSE(b.dir.Exists("NOSUCH.PAK"));
    EXPECT_FALSE(b.dir.Exists("nosuch.pak"));
    EXPECT_FALSE(b.program.st.PakFile.IsOpen());
    EXPECT_EQ(b.program.st.CardCount, 0);
  }
}

TEST(LoadPak, FailuresCarryTheSiteOfTheStepThatFailed) {
  struct Case {
    const char* name;
    const char* faultOp;  // the file operation made to fail, or none
    // The number expected to reach the caller. With a faultOp it is also the number the hook
    // raises, so those rows show that LoadPak passes it on unchanged and adds the site.
    int number;
    FailureSite site;
  } cases[] = {
      {"", nullptr, 52, FailureSite::OpenChosenPak},
      {"*.PAK", nullptr, 64, FailureSite::OpenChosenPak},
      {"A?.PAK", nullptr, 64, FailureSite::OpenChosenPak},
      {"GONE.PAK", "open", 53, FailureSite::OpenChosenPak},
      {"NO/X.PAK", nullptr, 76, FailureSite::OpenChosenPak},  // no trap rule: the program ends
      {"GONE.PAK", "delete", 53, FailureSite::RemoveEmptyPak},
      {"WORD.PAK", "open", 62, FailureSite::OpenChosenPak},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.faultOp ? c.faultOp : "-"));
    Loader b;
    b.dir.Write("WORD.PAK", PakOf(NumberedCards(2)));
    // AB.PAK fits A?.PAK, and both files fit *.PAK, so a wildcard that got expanded would have
    // something to hit.
    b.dir.Write("AB.PAK", PakOf(NumberedCards(2)));
    // The hook compares op with faultOp, which must not be null there, so it is installed only for
    // rows that name an operation.
    if (c.faultOp)
      b.hp.files.faultHook = [&](std::string_view op, std::string_view) {
        // Other operations go through. In the "delete" row GONE.PAK is therefore opened, created
        // and found empty before its removal fails, which gives the site RemoveEmptyPak.
        if (op == c.faultOp) console::RaiseError(c.number);
      };
    Failure f = FailureOf([&] { b.Load(c.name); });
    EXPECT_EQ(f.number, c.number);
    EXPECT_EQ(f.site, c.site);
    EXPECT_TRUE(b.dir.Exists("WORD.PAK"));  // a wildcard never reaches a real file
    EXPECT_TRUE(b.dir.Exists("AB.PAK"));
  }
}

TEST(LoadPak, AReadOnlyPakInAReadOnlyDirectoryLoads) {
  Loader b;
  auto cards = NumberedCards(2);
  // Written before the modes are tightened, since the closed directory takes no new files. The
  // last line of the test restores 0700, without which entries could not be deleted.
  b.dir.Write("WORD.PAK", PakOf(cards));
  ::chmod(b.dir.Path("WORD.PAK").c_str(), 0444);
  ::chmod(b.dir.path.c_str(), 0555);
  // Root is not held back by mode bits, so the load runs as an unprivileged user in a child
  // process. Only the return code comes back: 1 for not loaded, 2 for wrong cards.
  int loaded = testkit::AsNobody([&] {
    if (b.Load("WORD.PAK") != LoadOutcome::Loaded) return 1;
    if (b.program.st.CardCount != 2 || b.program.st.CardTable[2] != cards[1]) return 2;
    return 0;
  });
  EXPECT_EQ(loaded, 0);
  // A missing name there cannot be created: it is "not found", which the
  // trap answers with the selection again, not a failure that ends the run.
  int missing = testkit::AsNobody([&] {
    Failure f = FailureOf([&] { b.Load("NOSUCH.PAK"); });
    return f.number == 53 && f.site == FailureSite::OpenChosenPak ? 0 : 1;
  });
  EXPECT_EQ(missing, 0);
  ::chmod(b.dir.path.c_str(), 0700);
}

// ---- the selection screen ----

TEST(SelectAndLoadPak, ListsThePaksOverTheFrameAndPromptsInTheRedField) {
  Bench b;
  b.dir.Write("WORD.PAK", PakOf(NumberedCards(1)));
  b.dir.Write("PSALMS.PAK", PakOf(NumberedCards(1)));
  b.dir.Write("NOTES.TXT", "x");
  Shots shots(b);
  b.Call([](Program& p) { SelectAndLoadPak(p); });
  // No keys are scripted, so the run stops at its first wait for a key and there is one picture.
  // Nothing is loaded, which is why the tables are not prepared here.
  ASSERT_EQ(shots.atKey.size(), 1u);
  const auto& s = shots.atKey[0];
  EXPECT_EQ(TextOf(s, 1, 1, 5), b.hp.files.DirectoryPath().substr(0, 5)) << s.Dump();
  // An entry takes 18 columns: the name padded to 8, the 4 of the extension and 6 blanks. PSALMS
  // comes first although WORD was written first.
  EXPECT_EQ(TextOf(s, 2, 1, 36), "PSALMS  .PAK      WORD    .PAK      ");
  EXPECT_EQ(s.At(2, 1).attr, Colors(15, 1));
  EXPECT_NE(TextOf(s, 3, 1, 40).find("Bytes free"), std::string::npos);
  EXPECT_EQ(RowOf(s, 2).find("NOTES"), std::string::npos);
  EXPECT_EQ(TextOf(s, 20, 4, 1), "┌");
  EXPECT_EQ(TextOf(s, 21, 6, 69),
            "  Select the Memory PAK file from above by typing the complete file  ");
  // The text starts at column 6 and has 26 characters before the dots, so the 12-character field
  // begins at column 32, where the cursor must wait.
  EXPECT_EQ(TextOf(s, 22, 6, 38), "  name (i.e., WORD.PAK):  ............");
  EXPECT_EQ(s.At(22, 32).attr, Colors(4, 7));
  EXPECT_EQ(s.CursorRow(), 22);
  EXPECT_EQ(s.CursorColumn(), 32);
}

TEST(SelectAndLoadPak, NoPakOnDiskStillShowsThePrompt) {
  Bench b;
  Shots shots(b);
  b.Call([](Program& p) { SelectAndLoadPak(p); });
  ASSERT_EQ(shots.atKey.size(), 1u);
  EXPECT_EQ(TextOf(shots.atKey[0], 22, 6, 38), "  name (i.e., WORD.PAK):  ............");
  // With no entry drawn over it, row 2 still shows the left edge of the frame.
  EXPECT_EQ(TextOf(shots.atKey[0], 2, 1, 10), "│         ");  // the empty listing
}

TEST(SelectAndLoadPak, AMissingNameComesBackToTheSelectionThenTheTypedNameLoads) {
  Bench b;
  b.dir.Write("WORD.PAK", PakOf(NumberedCards(2)));
  Shots shots(b);
  b.hp.Type("NOSUCH.PAK\r").Type("word.pak\r");
  b.Call([](Program& p) {
    PrepareTables(p);
    SelectAndLoadPak(p);
  });
  // The routine returned by itself and did not stop for lack of keys.
  EXPECT_FALSE(b.scriptEnded);
  EXPECT_FALSE(b.dir.Exists("NOSUCH.PAK"));
  EXPECT_EQ(b.program.st.PakFileName, "word.pak");  // as typed
  EXPECT_EQ(b.program.st.CardCount, 2);
  // The selection was drawn afresh for the second name, with an empty field.
  const auto& again = shots.atKey[11];
  EXPECT_EQ(TextOf(again, 22, 32, 12), "............") << again.Dump();
  EXPECT_EQ(TextOf(again, 2, 1, 18), "WORD    .PAK      ");
  EXPECT_EQ(b.Text(13, 40, 8), "WORD.PAK");  // the Loading screen stays up
}

TEST(SelectAndLoadPak, TwelveCharactersCompleteTheNameWithoutEnter) {
  Bench b;
  b.dir.Write("ABCDEFGH.PAK", PakOf(NumberedCards(1)));
  b.hp.Type("ABCDEFGH.PAK");
  b.Call([](Program& p) {
    PrepareTables(p);
    SelectAndLoadPak(p);
  });
  // The script has no Enter. If the full field (8 + 1 + 3 characters) did not end the entry, the
  // keys would run out and this would be true.
  EXPECT_FALSE(b.scriptEnded);
  EXPECT_EQ(b.program.st.PakFileName, "ABCDEFGH.PAK");
  EXPECT_EQ(b.program.st.CardCount, 1);
}

}  // namespace
}  // namespace kestrane::pak
