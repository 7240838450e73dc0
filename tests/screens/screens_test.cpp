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

// How a case reaches its screen.
enum class Reach {
  FromTitle,     // the program from its start, until the keys run out
  FromMenu,      // from the main menu, until the keys run out
  AtPause,       // from the main menu: the screen at the notice's pause
  ToTheEnd,      // from the main menu, until the program ends
  LoadingOnly,   // loading WORD.PAK by itself
  PrintingOnly,  // WORD.PAK loaded, then printed by itself
};

// Keys, then text typed, then more keys: the screen then waiting is compared
// with the golden file, the rows `varying` left out.
struct ScreenCase {
  const char* golden;
  Reach reach;
  std::vector<std::string> keys = {};
  std::string typed = {};
  std::vector<std::string> then = {};
  std::vector<int> varying = {};
  std::vector<double> random = {};  // the numbers the drill draws its cards by
};

// A case is shown by its golden file's name in gtest's messages.
void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << c.golden;
}

// A reference-to-verse drill of WORD.PAK: cards drawn 2, 3, 1, each answer
// shown and scored; then the retest of the missed one.
const std::string kTyped = "word.pak\r";
const std::vector<double> kDrawn{0.3, 0.5, 0.0};
std::vector<std::string> Drill(std::initializer_list<std::string> answers) {
  std::vector<std::string> keys{"1"};
  keys.insert(keys.end(), answers);
  return keys;
}
const std::vector<std::string> kDrilled = Drill({"x", "1", "x", "2", "x", "1"});
std::vector<std::string> AfterTheDrill(std::initializer_list<std::string> more) {
  std::vector<std::string> keys = kDrilled;
  keys.insert(keys.end(), more);
  return keys;
}
const std::vector<std::string> kRetest = AfterTheDrill({"z", "2", "1"});
const std::vector<std::string> kRetested = AfterTheDrill({"z", "2", "1", "x", "1"});
const std::vector<double> kDrawnAndRetested{0.3, 0.5, 0.0, 0.1};
// The card typed, then each question of the entry in turn.
const std::string kCard = "new.pak\rPSALM 119:11\rI have stored up\r\r\r\r\r\r";

const ScreenCase kScreens[] = {
    {"title", Reach::FromTitle},
    {"menu", Reach::FromMenu},
    {"nothing_to_retest", Reach::AtPause, {"2"}},
    {"selection", Reach::FromMenu, {"1"}, "", {}, {1, 3}},
    {"loading", Reach::LoadingOnly},
    {"direction", Reach::FromMenu, {"1"}, kTyped},
    {"drill_question", Reach::FromMenu, {"1"}, kTyped, Drill({}), {}, kDrawn},
    {"drill_answer", Reach::FromMenu, {"1"}, kTyped, Drill({"x"}), {}, kDrawn},
    {"drill_scored", Reach::FromMenu, {"1"}, kTyped, Drill({"x", "1"}), {}, kDrawn},
    {"drill_end", Reach::FromMenu, {"1"}, kTyped, kDrilled, {}, kDrawn},
    {"retest", Reach::FromMenu, {"1"}, kTyped, kRetest, {}, kDrawnAndRetested},
    {"retest_end", Reach::FromMenu, {"1"}, kTyped, kRetested, {}, kDrawn},
    {"review", Reach::FromMenu, {"5"}},
    {"erase", Reach::FromMenu, {"6"}},
    {"review_erased", Reach::FromMenu, {"6", "y"}},
    {"edit_menu", Reach::FromMenu, {"4"}},
    {"pak_list", Reach::FromMenu, {"4", "1"}, "", {}, {1, 3}},  // the directory, the free space
    {"card_entry", Reach::FromMenu, {"4", "2"}, "new.pak\rPSALM 119:11\rI have stored up"},
    {"card_entry_check", Reach::FromMenu, {"4", "2"}, kCard},
    {"card_entry_line", Reach::FromMenu, {"4", "2"}, kCard, {"N"}},
    {"card_entry_correction", Reach::FromMenu, {"4", "2"}, kCard, {"N", "3"}},
    {"card_entry_more", Reach::FromMenu, {"4", "2"}, kCard, {"Y"}},
    {"browse", Reach::FromMenu, {"4", "3"}, "word.pak\r"},
    {"browse_line", Reach::FromMenu, {"4", "3"}, "word.pak\re"},
    {"browse_correction", Reach::FromMenu, {"4", "3"}, "word.pak\re2"},
    {"printer_question", Reach::FromMenu, {"3"}},
    {"printing", Reach::PrintingOnly},
    {"farewell", Reach::ToTheEnd, {"7"}},
};

// Each case on a bench with WORD.PAK and two score lines on disk.
struct Screens : ::testing::TestWithParam<ScreenCase> {
  Screens() {
    b.dir.Write("WORD.PAK", PakOf(kWord));
    b.dir.Write("SCORE.DAT",
                "\"12-20-2026\",\"09:15:02\",\"WORD\",\"R--V\",3,67\r\n"
                "\"12-21-2026\",\"14:05:33\",\"WORD\",\"V--R\",3,100\r\n");
  }
  Bench b;
};

TEST_P(Screens, MatchesItsGoldenFile) {
  const ScreenCase& c = GetParam();
  for (const auto& k : c.keys) b.hp.Keys({k});
  b.hp.Type(c.typed);
  for (const auto& k : c.then) b.hp.Keys({k});
  b.hp.forcedRandom.assign(c.random.begin(), c.random.end());
  switch (c.reach) {
    case Reach::FromTitle:
      b.Run();
      ASSERT_TRUE(b.scriptEnded) << b.Dump();
      break;
    case Reach::FromMenu:
      b.RunFromMenu();
      ASSERT_TRUE(b.scriptEnded) << b.Dump();
      break;
    case Reach::AtPause: {
      int pauses = 0;
      b.hp.onPause = [&](int) {
        if (pauses++ == 0) ExpectGoldenScreen(b.con, c.golden, c.varying);
      };
      b.RunFromMenu();
      ASSERT_TRUE(b.scriptEnded) << b.Dump();
      ASSERT_EQ(pauses, 1) << b.Dump();
      return;
    }
    case Reach::ToTheEnd:
      b.RunFromMenu();
      ASSERT_FALSE(b.scriptEnded) << b.Dump();
      break;
    case Reach::LoadingOnly:
      PrepareConsole(b.program);
      b.Call([](Program& p) { pak::LoadPak(p, "word.pak"); });
      break;
    case Reach::PrintingOnly:
      PrepareConsole(b.program);
      b.Call([](Program& p) {
        pak::LoadPak(p, "word.pak");
        p.st.PakFileName = "word.pak";
        print::PrintCards(p);
      });
      break;
  }
  ExpectGoldenScreen(b.con, c.golden, c.varying);
}

INSTANTIATE_TEST_SUITE_P(Every, Screens, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           return std::string(info.param.golden);
                         });

}  // namespace
}  // namespace kestrane
