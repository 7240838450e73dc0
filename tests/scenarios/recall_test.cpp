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

}  // namespace
}  // namespace kestrane::scenarios
