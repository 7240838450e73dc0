// Typed recall as a person sees it in a real terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support.hpp"
#include "testkit.hpp"
#include "tmux.hpp"

namespace kestrane::scenarios {
namespace {

// Psalm 23:1 typed by first letters with one wrong letter: the word stands
// marked in white on red, the grade Hard is suggested and Enter gives it.
TEST(RecallJourney, Psalm23_1ByFirstLettersWithOneMistake) {
  REQUIRE_TOOL_OR_SKIP("tmux");
  testkit::TempDir d;
  d.Write("PSALM23.PAK", ReadFile(KESTRANE_SOURCE_DIR "/samples/PSALM23.PAK"));
  TmuxPane t(d.path, {}, "\"$0\" study --type PSALM23.PAK");
  t.Await("TYPE THE FIRST LETTER OF EACH WORD");
  EXPECT_EQ(t.Text(7, 36, 10), "Psalm 23:1");
  t.Type("tlimx");  // "x" for "shepherd"
  t.Await("MISSED = 1");
  // Marked at once, the next word ("I", yellow 227 on blue 19) picked out.
  EXPECT_NE(t.Capture(true).find("\x1b[38;5;231m\x1b[48;5;124mshepherd\x1b[38;5;16m\x1b["
                                 "48;5;248m; \x1b[38;5;227m\x1b[48;5;19mI"),
            std::string::npos)
      << t.Capture(true);
  t.Type("isnw");
  t.Await("MISSED 1:  ENTER - HARD");
  EXPECT_EQ(t.Text(8, 6, 42), "The LORD is my shepherd; I shall not want.");
  // tmux-256color: white (231) on red (124) for the missed word, black on
  // grey (16 on 248) for the rest of the card.
  std::string coloured = t.Capture(true);
  EXPECT_NE(coloured.find("The LORD is my \x1b[38;5;231m\x1b[48;5;124mshepherd\x1b[38;5;16m\x1b["
                          "48;5;248m; I shall not want."),
            std::string::npos)
      << coloured;
  t.Keys("Enter");
  t.Await("Psalm 23:2");
  t.Keys("Escape");
  t.Await("S T U D Y   E N D E D");
  t.Keys("Space");
  EXPECT_EQ(t.AwaitExit(), "0");
  std::string log = ReadFile(d.Path("REVIEW.DAT"));
  EXPECT_NE(log.find(",\"PSALM23.PAK\",\"Psalm 23:1\",\"R--V\",\"hard\","), std::string::npos)
      << log;
  EXPECT_EQ(log.find("Psalm 23:2"), std::string::npos) << log;
}

// The installed modules' folder for a program in PREFIX/bin.
std::string ModuleDir(const std::string& prefix) {
  return std::filesystem::path(prefix + "/bin/" KESTRANE_MODULE_RELDIR).lexically_normal().string();
}

const std::string kReinstall =
    "reinstall KESTRANE (`make install` from its source, or the kestrane package of your "
    "distribution)";

// A program installed without its text module: every way of study that
// finds the words of a verse says why it cannot and stops, before the
// screen is taken; plain study needs no words and works as ever.
TEST(RecallJourney, WithoutTheTextModuleOnlyTheWaysThatNeedWordsStop) {
  REQUIRE_TOOL_OR_SKIP("tmux");
  testkit::TempDir d;
  d.Write("PSALM23.PAK", ReadFile(KESTRANE_SOURCE_DIR "/samples/PSALM23.PAK"));
  // The program alone in a folder of its own: no module beside it, none
  // in ../lib/kestrane/.
  ASSERT_EQ(std::system(("mkdir '" + d.Path("bin") + "' && cp '" + Binary() + "' '" +
                         d.Path("bin/kestrane") + "'")
                            .c_str()),
            0);
  for (const char* way : {"--type", "--type=words", "--hints", "--in-order"}) {
    SCOPED_TRACE(way);
    TmuxPane t(d.path, {}, std::string("bin/kestrane study ") + way + " PSALM23.PAK 2> err.txt");
    EXPECT_EQ(t.AwaitExit(), "1");
    EXPECT_EQ(d.Read("err.txt"),
              "kestrane: study: the text module kestrane-text.so (Unicode text and HTML, "
              "through ICU and gumbo) is not installed with the program (looked beside it and "
              "in " +
                  ModuleDir(d.path) + "/); " + kReinstall + "\n");
  }
  EXPECT_EQ(d.Read("REVIEW.DAT"), "");

  TmuxPane t(d.path, {}, "bin/kestrane study PSALM23.PAK");
  t.Await("ANY KEY SHOWS THE ANSWER");
  t.Keys("Space");
  t.Await("1 - KNEW IT");
  t.Keys("1");
  t.Await("ANY KEY SHOWS THE ANSWER");
  t.Keys("Escape");
  t.Await("S T U D Y   E N D E D");
  t.Keys("Space");
  EXPECT_EQ(t.AwaitExit(), "0");
  EXPECT_NE(d.Read("REVIEW.DAT").find(",\"good\","), std::string::npos) << d.Read("REVIEW.DAT");
}

}  // namespace
}  // namespace kestrane::scenarios
