// Every screen of the program against its golden file (tests/screens/*.txt).
// KESTRANE_UPDATE_GOLDEN=1 ctest -R Screens writes them afresh after a change
// that is meant.
#include <gtest/gtest.h>

#include "kit/golden.hpp"
#include "pak/pak_fixture.hpp"
#include "print/print.hpp"
#include "selection/selection.hpp"

namespace kestrane {
namespace {

using testkit::Bench;
using testkit::Card;
using testkit::ExpectGoldenScreen;
using testkit::PakOf;

// The first three cards of WORD.PAK.
const std::vector<pak::ScriptureCard> kWord(testkit::WordCards().begin(),
                                            testkit::WordCards().begin() + 3);

// A bench with WORD.PAK and two score lines on disk.
struct Screens : ::testing::Test {
  Screens() {
    b.dir.Write("WORD.PAK", PakOf(kWord));
    b.dir.Write("SCORE.DAT",
                "\"12-20-2026\",\"09:15:02\",\"WORD\",\"R--V\",3,67\r\n"
                "\"12-21-2026\",\"14:05:33\",\"WORD\",\"V--R\",3,100\r\n");
  }
  // Runs from the main menu until the keys are used up: the screen then is
  // the one waiting for the next key.
  void FromMenu(std::initializer_list<std::string> keys, const std::string& typed = "") {
    b.hp.Keys(keys).Type(typed);
    b.RunFromMenu();
    ASSERT_TRUE(b.scriptEnded) << b.Dump();
  }
  // A reference-to-verse drill of WORD.PAK: cards drawn 2, 3, 1.
  void StartDrill() {
    b.hp.forcedRandom = {0.3, 0.5, 0.0};
    b.hp.Keys({"1"}).Type("word.pak\r").Keys({"1"});
  }
  Bench b;
};

TEST_F(Screens, Title) {
  b.Run();
  ASSERT_TRUE(b.scriptEnded);
  ExpectGoldenScreen(b.con, "title");
}

TEST_F(Screens, Menu) {
  FromMenu({});
  ExpectGoldenScreen(b.con, "menu");
}

TEST_F(Screens, NothingToRetest) {
  b.hp.onPause = [this](int) { ExpectGoldenScreen(b.con, "nothing_to_retest"); };
  FromMenu({"2"});
}

TEST_F(Screens, Selection) {
  FromMenu({"1"});
  ExpectGoldenScreen(b.con, "selection", {1, 3});
}

TEST_F(Screens, Loading) {
  PrepareConsole(b.program);
  b.Call([](Program& p) { pak::LoadPak(p, "word.pak"); });
  ExpectGoldenScreen(b.con, "loading");
}

TEST_F(Screens, Direction) {
  FromMenu({"1"}, "word.pak\r");
  ExpectGoldenScreen(b.con, "direction");
}

TEST_F(Screens, DrillQuestion) {
  StartDrill();
  FromMenu({});
  ExpectGoldenScreen(b.con, "drill_question");
}

TEST_F(Screens, DrillAnswer) {
  StartDrill();
  FromMenu({"x"});
  ExpectGoldenScreen(b.con, "drill_answer");
}

TEST_F(Screens, DrillScored) {
  StartDrill();
  FromMenu({"x", "1"});
  ExpectGoldenScreen(b.con, "drill_scored");
}

TEST_F(Screens, DrillEnd) {
  StartDrill();
  FromMenu({"x", "1", "x", "2", "x", "1"});
  ExpectGoldenScreen(b.con, "drill_end");
}

TEST_F(Screens, Retest) {
  StartDrill();
  b.hp.forcedRandom.insert(b.hp.forcedRandom.end(), {0.1});
  FromMenu({"x", "1", "x", "2", "x", "1", "z", "2", "1"});
  ExpectGoldenScreen(b.con, "retest");
}

TEST_F(Screens, RetestEnd) {
  StartDrill();
  FromMenu({"x", "1", "x", "2", "x", "1", "z", "2", "1", "x", "1"});
  ExpectGoldenScreen(b.con, "retest_end");
}

TEST_F(Screens, Review) {
  FromMenu({"5"});
  ExpectGoldenScreen(b.con, "review");
}

TEST_F(Screens, Erase) {
  FromMenu({"6"});
  ExpectGoldenScreen(b.con, "erase");
}

TEST_F(Screens, ReviewAfterErase) {
  FromMenu({"6", "y"});
  ExpectGoldenScreen(b.con, "review_erased");
}

TEST_F(Screens, EditMenu) {
  FromMenu({"4"});
  ExpectGoldenScreen(b.con, "edit_menu");
}

TEST_F(Screens, PakList) {
  FromMenu({"4", "1"});
  ExpectGoldenScreen(b.con, "pak_list", {1, 3});  // the directory, the free space
}

TEST_F(Screens, CardEntry) {
  FromMenu({"4", "2"}, "new.pak\rPSALM 119:11\rI have stored up");
  ExpectGoldenScreen(b.con, "card_entry");
}

// The card typed, then each question of the entry in turn.
TEST_F(Screens, CardEntryQuestions) {
  const std::string card = "new.pak\rPSALM 119:11\rI have stored up\r\r\r\r\r\r";
  struct Case {
    const char* name;
    std::initializer_list<std::string> keys;
  };
  for (const auto& [name, keys] :
       {Case{"card_entry_check", {}}, Case{"card_entry_line", {"N"}},
        Case{"card_entry_correction", {"N", "3"}}, Case{"card_entry_more", {"Y"}}}) {
    Bench bench;
    bench.hp.Keys({"4", "2"}).Type(card).Keys(keys);
    bench.RunFromMenu();
    ASSERT_TRUE(bench.scriptEnded) << name;
    ExpectGoldenScreen(bench.con, name);
  }
}

TEST_F(Screens, Browse) {
  FromMenu({"4", "3"}, "word.pak\r");
  ExpectGoldenScreen(b.con, "browse");
}

TEST_F(Screens, BrowseLineQuestion) {
  FromMenu({"4", "3"}, "word.pak\re");
  ExpectGoldenScreen(b.con, "browse_line");
}

TEST_F(Screens, BrowseCorrection) {
  FromMenu({"4", "3"}, "word.pak\re2");
  ExpectGoldenScreen(b.con, "browse_correction");
}

TEST_F(Screens, PrinterQuestion) {
  FromMenu({"3"});
  ExpectGoldenScreen(b.con, "printer_question");
}

TEST_F(Screens, Printing) {
  PrepareConsole(b.program);
  b.Call([](Program& p) {
    pak::LoadPak(p, "word.pak");
    p.st.PakFileName = "word.pak";
    print::PrintCards(p);
  });
  ExpectGoldenScreen(b.con, "printing");
}

TEST_F(Screens, Farewell) {
  b.hp.Keys({"7"});
  b.RunFromMenu();
  ASSERT_FALSE(b.scriptEnded);
  ExpectGoldenScreen(b.con, "farewell");
}

}  // namespace
}  // namespace kestrane
