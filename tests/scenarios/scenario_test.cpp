// Whole journeys through the real program in a real terminal (a tmux pane),
// as a person takes them: a drill both ways with its retest, the score
// review and its erasing; the editor creating, extending, browsing and
// correcting a PAK; a printout. Each checks the screens at their key moments
// and the files' bytes at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support.hpp"
#include "testkit.hpp"
#include "tmux.hpp"

namespace kestrane::scenarios {
namespace {

using testkit::Menu;
using testkit::TempDir;

class Scenario : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TOOL_OR_SKIP("tmux"); }
};

// The card box of the drill screen: the reference at row 7, column 36, the
// lines at rows 8 to 13 from column 6.
std::string ShownReference(const TmuxPane& t) {
  return t.Text(7, 36, pak::ReferenceLength);
}
std::array<std::string, pak::LineCount> ShownLines(const TmuxPane& t) {
  std::array<std::string, pak::LineCount> lines;
  for (int k = 0; k < pak::LineCount; ++k) lines[k] = t.Text(8 + k, 6, pak::LineLength);
  return lines;
}

// Menu choice 1 with `name` typed into the PAK field, up to the direction
// screen.
void ChoosePak(const TmuxPane& t, const std::string& name) {
  t.Keys("1");
  t.Await("name (i.e., WORD.PAK):");
  t.Type(name);
  t.Keys("Enter");
  t.Await("REFERENCE to VERSE");
}

// Shows the answer to each of `count` cards and scores it with `key`, up to
// the end box; returns the references shown at the answers.
std::vector<std::string> ScoreEach(const TmuxPane& t, int count, const std::string& key) {
  std::vector<std::string> references;
  for (int i = 0; i < count; ++i) {
    t.Await("PRESS ANY KEY TO CHECK YOUR ANSWER");
    t.Keys("Space");
    t.Await("3 - INSTANT review of verse");
    references.push_back(Trim(ShownReference(t)));
    t.Keys(key);
  }
  t.Await("You have been quizzed with all verses/refs");
  return references;
}

TEST_F(Scenario, DrillBothWaysRetestReviewAndErase) {
  TempDir d;
  d.Write("START.PAK", Sample("START.PAK"));
  const auto cards = CardsOf(Sample("START.PAK"));
  std::map<std::string, pak::ScriptureCard> byReference;
  for (const auto& c : cards) byReference[c.reference] = c;
  ASSERT_EQ(byReference.size(), 5u);

  TmuxPane t(d.path, {"KESTRANE_SOUND=bell"});
  t.GoTo(Menu::Main);
  EXPECT_NE(t.Row(8).find(" 1  BEGIN KESTRANE DRILL "), std::string::npos) << t.Screen();

  // Reference to verse, the first two cards missed.
  t.Keys("1");
  t.Await("name (i.e., WORD.PAK):");
  EXPECT_NE(t.Row(2).find("START   .PAK"), std::string::npos) << t.Screen();
  t.Type("start.pak");
  t.Keys("Enter");
  t.Await("REFERENCE to VERSE");
  t.Keys("1");
  std::vector<std::string> missed, asked;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("card " + std::to_string(i + 1));
    t.Await("PRESS ANY KEY TO CHECK YOUR ANSWER");
    EXPECT_NE(t.Row(1).find("START.PAK"), std::string::npos) << t.Screen();
    std::string ref = ShownReference(t);
    ASSERT_TRUE(byReference.count(ref)) << t.Screen();
    EXPECT_EQ(Trim(ShownLines(t)[0]), "") << "the verse before the key";
    asked.push_back(ref);
    t.Keys("Space");
    t.Await("3 - INSTANT review of verse");
    EXPECT_EQ(ShownLines(t), byReference[ref].lines) << t.Screen();
    if (i < 2) missed.push_back(ref);
    t.Keys(i < 2 ? "2" : "1");
  }
  EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), 5u) << "each card once";
  t.Await("You have been quizzed with all verses/refs");
  EXPECT_EQ(t.Text(2, 1, 13), " # ASKED = 5 ") << t.Screen();
  EXPECT_EQ(t.Text(2, 18, 15), " # CORRECT = 3 ");
  EXPECT_EQ(t.Text(2, 35, 23), " CURRENT SCORE =  60 % ");
  EXPECT_EQ(t.Text(2, 61, 17), "VERSES LEFT =  0 ");

  // The retest asks the two missed cards once each and keeps no score.
  t.Keys("Space");
  t.Await("M A I N   M E N U");
  t.Keys("2");
  t.Await("REFERENCE to VERSE");
  t.Keys("1");
  std::vector<std::string> retested;
  for (int i = 0; i < 2; ++i) {
    t.Await("PRESS ANY KEY TO CHECK YOUR ANSWER");
    retested.push_back(ShownReference(t));
    t.Keys("Space");
    t.Await("3 - INSTANT review of verse");
    EXPECT_NE(t.Row(2).find(i == 0 ? "VERSES LEFT =  2" : " VERSES LEFT = 1 "), std::string::npos)
        << t.Screen();
    EXPECT_EQ(ShownLines(t), byReference[retested.back()].lines);
    t.Keys(i == 0 ? "1" : "2");
  }
  EXPECT_EQ(std::set<std::string>(retested.begin(), retested.end()),
            std::set<std::string>(missed.begin(), missed.end()));
  t.Await("You have been retested with all missed verses/refs.");

  // Verse to reference, all known.
  t.Keys("Space");
  t.Await("M A I N   M E N U");
  ChoosePak(t, "START.PAK");
  t.Keys("2");
  for (int i = 0; i < 5; ++i) {
    t.Await("PRESS ANY KEY TO CHECK YOUR ANSWER");
    auto lines = ShownLines(t);
    EXPECT_EQ(Trim(ShownReference(t)), "") << "the reference before the key";
    t.Keys("Space");
    t.Await("3 - INSTANT review of verse");
    std::string ref = ShownReference(t);
    ASSERT_TRUE(byReference.count(ref)) << t.Screen();
    EXPECT_EQ(lines, byReference[ref].lines);
    t.Keys("1");
  }
  t.Await("You have been quizzed with all verses/refs");
  EXPECT_NE(t.Row(2).find("CURRENT SCORE = 100%"), std::string::npos) << t.Screen();

  // The log holds both drills; the review shows them side by side.
  auto lines = WholeScoreLines(d.Read("SCORE.DAT"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(",\"START\",\"R--V\",5,60")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(",\"START\",\"V--R\",5,100")) << lines[1];
  t.Keys("Space");
  t.Await("M A I N   M E N U");
  t.Keys("5");
  t.Await("Press Any Key For Menu");
  EXPECT_EQ(t.Text(2, 3, 75),
            "DATE  TIME  BIBLEPAK MODE NUM SCORE  │  DATE  TIME  BIBLEPAK MODE NUM SCORE");
  std::string row = t.Row(4);
  EXPECT_EQ(TmuxPane::Cut(row, 3, 5), lines[0].substr(1, 5)) << row;  // mm-dd
  EXPECT_EQ(TmuxPane::Cut(row, 15, 23), "START    R--V   5   60%") << row;
  EXPECT_EQ(TmuxPane::Cut(row, 40, 1), "│") << row;
  EXPECT_EQ(TmuxPane::Cut(row, 55, 23), "START    V--R   5  100%") << row;
  EXPECT_EQ(Trim(t.Text(5, 2, 78)), "") << "two entries fill one row";

  // Erasing: a wrong key asks again, "y" empties the log.
  t.Keys("Space");
  t.Await("M A I N   M E N U");
  t.Keys("6");
  t.Await("Do You REALLY want to ERASE");
  const int bells = t.Bells();
  t.Keys("x");
  ASSERT_TRUE(t.WaitForBell(bells)) << "no refusal tone for the wrong key:\n" << t.Screen();
  t.Await(" Enter <Y>es or <N>o");
  EXPECT_EQ(WholeScoreLines(d.Read("SCORE.DAT")).size(), 2u);
  t.Keys("y");
  t.AwaitScreen(
      [](const std::string& s) {
        return s.find("Press Any Key For Menu") != std::string::npos &&
               s.find("BIBLEPAK") != std::string::npos;
      },
      "the empty score table");
  EXPECT_EQ(Trim(t.Text(4, 2, 78)), "") << t.Screen();
  EXPECT_TRUE(d.Exists("SCORE.DAT"));
  EXPECT_EQ(d.Read("SCORE.DAT"), "");

  t.Keys("Space");
  t.Await("M A I N   M E N U");
  t.Keys("7");
  EXPECT_EQ(t.AwaitExit(), "0");
  EXPECT_TRUE(t.Has("the heart. (Hebrews 4:12).")) << t.Screen();  // the closing verse
  EXPECT_EQ(d.Read("START.PAK"), Sample("START.PAK"));
  EXPECT_EQ(Listing(d.path), (std::vector<std::string>{"SCORE.DAT", "START.PAK"}));
}

TEST_F(Scenario, EditorCreatesExtendsBrowsesAndCorrectsAPak) {
  TempDir d;
  auto card1 = Card("John 11:35", {"Jesus wept!"});
  auto card2 = Card("Psalm 118:24", {"This is the day which the LORD hath made;",
                                     "we will rejoice and be glad in it."});
  auto card3 =
      Card("1 John 1:9", {"If we confess our sins, he is faithful and just to forgive us our sins,",
                          "and to cleanse us from all unrighteousness."});

  TmuxPane t(d.path);
  t.GoTo(Menu::Edit);

  // A new PAK, named in small letters; card 1 corrected before it is written.
  t.Keys("2");
  t.Await("create by typing the complete file name:");
  t.Type("new.pak");
  t.Keys("Enter");
  t.Await(" NEW.PAK - VERSE 1 ");
  t.Type(CardKeys(Card("John 11:35", {"Jesus wept."})));
  t.Await("Is everything typed above correct (Y/N)?");
  EXPECT_EQ(Trim(t.Text(5, 4, 30)), "1:Reference : John 11:35") << t.Screen();
  EXPECT_EQ(Trim(t.Text(6, 4, 30)), "2: Jesus wept.") << t.Screen();
  t.Keys("n");
  t.Await("Enter Line Number to Edit >>>");
  t.Keys("2");
  t.Await("Type in correction and press ENTER");
  t.Type("Jesus wept!");
  t.Keys("Enter");
  t.Await("Is everything typed above correct (Y/N)?");
  EXPECT_EQ(Trim(t.Text(5, 4, 30)), "1: Reference >> John 11:35") << t.Screen();
  EXPECT_EQ(Trim(t.Text(6, 4, 30)), "2: Jesus wept!") << t.Screen();
  EXPECT_EQ(d.Read("new.pak"), "") << "nothing is written before the yes";
  t.Keys("y");
  t.Await("Any More Verses (Y/N)?");
  EXPECT_EQ(d.Read("new.pak"), PakOf({card1}));
  t.Keys("y");
  t.Await(" NEW.PAK - VERSE 2 ");
  t.Type(CardKeys(card2));
  t.Await("Is everything typed above correct (Y/N)?");
  t.Keys("y");
  t.Await("Any More Verses (Y/N)?");
  t.Keys("n");
  t.Await("E D I T   M E N U");

  // The same PAK named in capitals is extended after its two cards.
  t.Keys("2");
  t.Await("create by typing the complete file name:");
  EXPECT_NE(t.Row(2).find("new     .pak"), std::string::npos) << t.Screen();
  t.Type("NEW.PAK");
  t.Keys("Enter");
  t.Await(" NEW.PAK - VERSE 3 ");
  t.Type(CardKeys(card3));
  t.Await("Is everything typed above correct (Y/N)?");
  t.Keys("y");
  t.Await("Any More Verses (Y/N)?");
  t.Keys("n");
  t.Await("E D I T   M E N U");
  EXPECT_EQ(d.Read("new.pak"), PakOf({card1, card2, card3}));

  // Browsing: one card a key, no further than the last; a correction of
  // card 2 is on disk at once and read back from it.
  t.Keys("3");
  t.Await("or edit by typing the complete file name:");
  t.Type("new.pak");
  t.Keys("Enter");
  t.Await(" EDIT COMMANDS ");
  EXPECT_NE(t.Row(2).find(" NEW.PAK - VERSE 1 "), std::string::npos) << t.Screen();
  EXPECT_EQ(Trim(t.Text(5, 4, 40)), "1: Reference >> John 11:35") << t.Screen();
  t.Keys("PageDown");
  t.Await(" NEW.PAK - VERSE 2 ");
  t.Keys("PageDown");
  t.Await(" NEW.PAK - VERSE 3 ");
  t.Keys("PageDown");
  t.Keys("PageUp");
  t.Await(" NEW.PAK - VERSE 2 ");
  t.Keys("e");
  t.Await("Enter Line Number to Edit >>>");
  t.Keys("3");
  t.Await("Type in correction and press ENTER");
  t.Type("we will rejoice and be glad in it!");
  t.Keys("Enter");
  t.Await(" EDIT COMMANDS ");
  card2.lines[1] = pak::Fit("we will rejoice and be glad in it!", pak::LineLength);
  EXPECT_EQ(d.Read("new.pak"), PakOf({card1, card2, card3}));
  t.Keys("PageDown");
  t.Await(" NEW.PAK - VERSE 3 ");
  t.Keys("PageUp");
  t.Await(" NEW.PAK - VERSE 2 ");
  EXPECT_EQ(Trim(t.Text(7, 4, 74)), "3: we will rejoice and be glad in it!") << t.Screen();
  t.Keys("Escape");
  t.Await("E D I T   M E N U");

  // The list of PAKs, then back to the main menu and out.
  t.Keys("1");
  t.Await("Press ESC For Menu");
  EXPECT_NE(t.Row(2).find("new     .pak"), std::string::npos) << t.Screen();
  t.Keys("Escape");
  t.Await("E D I T   M E N U");
  t.Keys("4");
  t.Await("M A I N   M E N U");

  // The new PAK drilled from the main menu, typed in capitals this time.
  ChoosePak(t, "NEW.PAK");
  t.Keys("1");
  auto asked = ScoreEach(t, 3, "1");
  EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()),
            (std::set<std::string>{"John 11:35", "Psalm 118:24", "1 John 1:9"}));
  t.Keys("Space");
  t.Await("M A I N   M E N U");
  t.Keys("7");
  EXPECT_EQ(t.AwaitExit(), "0");
  EXPECT_EQ(d.Read("new.pak"), PakOf({card1, card2, card3}));
  auto scores = WholeScoreLines(d.Read("SCORE.DAT"));
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_NE(scores[0].find(R"("NEW","R--V",3,100)"), std::string::npos) << scores[0];
  EXPECT_EQ(Listing(d.path), (std::vector<std::string>{"SCORE.DAT", "new.pak"}));
}

// `make run` as a newcomer types it, twice: the samples are there the first
// time, and the second run finds the first run's score and an edited PAK
// untouched.
TEST_F(Scenario, MakeRunSeedsTheSamplesAndKeepsWhatTheUserHas) {
  TempDir d;
  const std::string data = d.Path("data");
  const std::string build = std::filesystem::path(Binary()).parent_path().string();
  // The build tree is the one under test: never configured again from here.
  const std::string make = "make -s -C " + ShellQuote(KESTRANE_SOURCE_DIR) + " -o " +
                           ShellQuote(build + "/Makefile") + " run DATA=" + ShellQuote(data) +
                           " BUILD=" + ShellQuote(build);
  {
    TmuxPane t(d.path, {}, make);
    t.GoTo(Menu::Main);
    t.Keys("1");
    t.Await("name (i.e., WORD.PAK):");
    for (const char* sample : {"START   .PAK", "WORD    .PAK", "PSALM23 .PAK"})
      EXPECT_NE(t.Row(2).find(sample), std::string::npos) << sample << "\n" << t.Screen();
    t.Type("START.PAK");
    t.Keys("Enter");
    t.Await("REFERENCE to VERSE");
    t.Keys("2");
    ScoreEach(t, 5, "2");
    t.Keys("Space");
    t.Await("M A I N   M E N U");
    t.Keys("7");
    EXPECT_EQ(t.AwaitExit(), "0");
  }
  const std::string firstLog = d.Read("data/SCORE.DAT");
  ASSERT_EQ(WholeScoreLines(firstLog).size(), 1u);
  EXPECT_NE(firstLog.find(R"("START","V--R",5,0)"), std::string::npos) << firstLog;
  const std::string mine = Sample("START.PAK").substr(0, 441);  // the user's own START.PAK
  d.Write("data/START.PAK", mine);
  {
    TmuxPane t(d.path, {}, make);
    t.GoTo(Menu::Main);
    t.Keys("7");
    EXPECT_EQ(t.AwaitExit(), "0");
  }
  EXPECT_EQ(d.Read("data/SCORE.DAT"), firstLog);
  EXPECT_EQ(d.Read("data/START.PAK"), mine);
  EXPECT_EQ(d.Read("data/WORD.PAK"), Sample("WORD.PAK"));
}

TEST_F(Scenario, PrintoutToAFilePrinter) {
  TempDir d;
  d.Write("PSALM23.PAK", Sample("PSALM23.PAK"));
  const std::string printer = d.Path("printer.out");
  TmuxPane t(d.path, {"KESTRANE_PRINTER=" + printer, "KESTRANE_SOUND=bell"});
  t.GoTo(Menu::Main);
  t.Keys("3");
  t.Await("Is Your PRINTER ONLINE and");
  const int bells = t.Bells();
  t.Keys("x");  // refused with a tone, the question stays
  ASSERT_TRUE(t.WaitForBell(bells)) << "no refusal tone for the wrong key:\n" << t.Screen();
  t.Await(" Enter <Y>es or <N>o");
  EXPECT_FALSE(d.Exists("printer.out"));
  t.Keys("y");
  t.Await("name (i.e., WORD.PAK):");
  EXPECT_EQ(d.Read("printer.out"), "\r\n") << "the test line";
  t.Type("psalm23.pak");
  t.Keys("Enter");
  // Straight back to the menu, without the title.
  t.Await("M A I N   M E N U");
  t.Keys("7");
  EXPECT_EQ(t.AwaitExit(), "0") << t.Screen();

  std::string expected = "\r\n" + std::string(20, ' ') + " KESTRANE - PSALM23.PAK\r\n\r\n\r\n";
  for (const auto& card : CardsOf(Sample("PSALM23.PAK"))) {
    expected += card.reference + "\r\n\r\n";
    for (const auto& line : card.lines) expected += line + "\r\n";
    expected += "\r\n\r\n";
  }
  EXPECT_EQ(d.Read("printer.out"), expected);
  EXPECT_EQ(d.Read("PSALM23.PAK"), Sample("PSALM23.PAK"));
}

}  // namespace
}  // namespace kestrane::scenarios
