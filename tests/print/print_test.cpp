// The printout, driven headlessly with the recorded printer.
#include "print/print.hpp"

#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "console/window.hpp"
#include "pak/record.hpp"
#include "shell/shell.hpp"
#include "testkit.hpp"

namespace kestrane::print {
namespace {

using console::ToneEvent;
using testkit::Bench;

pak::ScriptureCard Card(const std::string& reference, const std::vector<std::string>& lines) {
  pak::ScriptureCard card;
  card.reference = pak::Fit(reference, pak::ReferenceLength);
  for (std::size_t k = 0; k < lines.size(); ++k)
    card.lines[k] = pak::Fit(lines[k], pak::LineLength);
  return card;
}

const pak::ScriptureCard kJohn =
    Card("John 3:16", {"For God so loved the world, that he gave his only",
                       "begotten Son, that whosoever believeth in him",
                       "should not perish, but have everlasting life."});
const pak::ScriptureCard kPsalm =
    Card("Psalm 119:105", {"Thy word is a lamp unto my feet,", "and a light unto my path.", "", "",
                           "", "                    (KJV)"});

void WritePak(Bench& b, const std::string& name, const std::vector<pak::ScriptureCard>& cards) {
  std::string bytes;
  for (const auto& c : cards) bytes += pak::EncodeRecord(c);
  b.dir.Write(name, bytes);
}

// The printed lines of one card: reference, empty, six lines, two empties.
std::string CardLines(const pak::ScriptureCard& c) {
  std::string out = c.reference + "\r\n\r\n";
  for (const auto& line : c.lines) out += line + "\r\n";
  return out + "\r\n\r\n";
}

std::string Heading(const std::string& name) {
  return std::string(20, ' ') + " KESTRANE - " + name + "\r\n\r\n\r\n";
}

int LineCount(const std::string& printed) {
  int n = 0;
  for (std::size_t i = 0; (i = printed.find("\r\n", i)) != std::string::npos; i += 2) ++n;
  return n;
}

// The screens the program waited for keys on, in order; the key waits of
// one field count once.
struct Waits {
  std::vector<std::string> seen;
  std::string Screen(Bench& b) {
    if (b.ScreenHas(" Is Your PRINTER ONLINE and ")) return "question";
    if (b.ScreenHas("Select the Memory PAK")) return "selection";
    if (b.ScreenHas("M A I N   M E N U")) return "menu";
    if (b.ScreenHas("Press Any Key to Continue")) return "title";
    return "other";
  }
  explicit Waits(Bench& b) {
    b.hp.onKeyWait = [this, &b] {
      std::string s = Screen(b);
      if (s == "selection" && !seen.empty() && seen.back() == s) return;
      seen.push_back(s);
    };
  }
};

TEST(Printout, TheQuestion) {
  Bench b;
  b.Run(Door::StartPrintout);
  EXPECT_EQ(b.Text(10, 27, 28), " Is Your PRINTER ONLINE and ") << b.Dump();
  EXPECT_EQ(b.Text(11, 27, 28), "     does it have paper?    ");
  EXPECT_EQ(b.Text(13, 31, 20), " Enter <Y>es or <N>o");
  EXPECT_EQ(b.Attr(10, 28), testkit::Colors(1, 7));
  EXPECT_EQ(b.Attr(12, 40), console::MakeAttribute(0, 7));
  EXPECT_EQ(b.program.st.RunMode, RunModeKind::Printout);
}

TEST(Printout, NoLeavesEverythingAsItWas) {
  for (const char* key : {"n", "N"}) {
    Bench b;
    PrepareTables(b.program);
    b.program.st.CardCount = 1;
    b.program.st.CardTable[1] = kJohn;
    Waits waits(b);
    b.hp.Keys({key});
    b.Run(Door::StartPrintout);
    EXPECT_EQ(b.hp.printed, "") << key;
    EXPECT_EQ(waits.seen, (std::vector<std::string>{"question", "menu"})) << key;
    EXPECT_TRUE(b.hp.AudibleTones().empty()) << key;
    EXPECT_EQ(b.program.st.CardCount, 1) << key;
    EXPECT_EQ(b.program.st.CardTable[1], kJohn) << key;
  }
}

TEST(Printout, AnotherKeyIsRefusedAndTheQuestionAskedAgain) {
  Bench b;
  WritePak(b, "WORD.PAK", {kJohn});
  Waits waits(b);
  b.hp.Keys({"x", "y"});
  b.Run(Door::StartPrintout);
  EXPECT_EQ(b.hp.AudibleTones(), (std::vector<ToneEvent>{{60, 3}}));
  EXPECT_EQ(waits.seen, (std::vector<std::string>{"question", "question", "selection"}));
  EXPECT_EQ(b.hp.printed, "\r\n");  // the test line, and nothing else yet
}

TEST(Printout, AOneCardPakPrintsFourteenLines) {
  Bench b;
  WritePak(b, "WORD.PAK", {kJohn});
  b.hp.Keys({"y"}).Type("WORD.PAK\r");
  b.Run(Door::StartPrintout);
  EXPECT_EQ(b.hp.printed, "\r\n" + Heading("WORD.PAK") + CardLines(kJohn));
  EXPECT_EQ(LineCount(b.hp.printed), 14);
  EXPECT_EQ(b.hp.printerJobs, 1);
}

TEST(Printout, ATwoCardPakByteForByte) {
  Bench b;
  WritePak(b, "word.pak", {kJohn, kPsalm});
  Waits waits(b);
  b.hp.Keys({"Y"}).Type("word.pak\r");
  b.Run(Door::StartPrintout);
  const std::string& out = b.hp.printed;
  EXPECT_EQ(out, "\r\n" + Heading("WORD.PAK") + CardLines(kJohn) + CardLines(kPsalm));
  EXPECT_EQ(LineCount(out), 24);
  // Line 2 as the printer gets it; trailing blanks of a reference kept.
  EXPECT_EQ(out.substr(2, 42), "                     KESTRANE - WORD.PAK\r\n");
  EXPECT_NE(out.find("Psalm 119:105  \r\n"), std::string::npos);
  // Straight back to the menu, without the title.
  EXPECT_EQ(waits.seen, (std::vector<std::string>{"question", "selection", "menu"}));
  EXPECT_TRUE(b.program.st.ErrorTrapInstalled);
  EXPECT_EQ(b.program.st.CardCount, 0);
  EXPECT_EQ(b.program.st.RunMode, RunModeKind::Drill);
}

// word.pak of kJohn and kPsalm, loaded as the selection leaves it.
void LoadTwoCards(Bench& b) {
  PrepareTables(b.program);
  b.program.st.PakFileName = "word.pak";
  b.program.st.CardCount = 2;
  b.program.st.CardTable[1] = kJohn;
  b.program.st.CardTable[2] = kPsalm;
}

TEST(Printout, ThePrintingBoxNamesThePakInCapitals) {
  Bench b;
  LoadTwoCards(b);
  b.Call([](Program& p) { PrintCards(p); });
  EXPECT_EQ(b.Text(13, 24, 34), "PRINTING WORD.PAK - PLEASE STANDBY") << b.Dump();
  EXPECT_EQ(b.Attr(13, 24), testkit::Colors(1, 7));
  EXPECT_EQ(b.Attr(12, 8 + 64), console::MakeAttribute(0, 7));
  EXPECT_FALSE(b.program.st.ErrorTrapInstalled);
  EXPECT_EQ(b.hp.printed, Heading("WORD.PAK") + CardLines(kJohn) + CardLines(kPsalm));
}

// A slow printer blocks on each write: the screen as it then stands has
// gone to the terminal before every one of them, the PRINTING box from the
// first card line on.
TEST(Printout, TheScreenIsPresentedBeforeEveryPrinterWrite) {
  Bench b;
  LoadTwoCards(b);
  const int before = b.hp.presents;
  b.hp.recordFrames = true;
  b.Call([](Program& p) { PrintCards(p); });

  const auto& at = b.hp.presentsAtSend;
  ASSERT_EQ(at.size(), 3u + 2u + 2u * 10u);  // the heading in 3 writes, 2 empty lines, 2 cards
  for (std::size_t i = 0; i < at.size(); ++i)
    EXPECT_GT(at[i], i == 0 ? before : at[i - 1]) << "no present before write " << i;
  for (std::size_t i = 0; i < at.size(); ++i) {
    const std::string& frame = b.hp.frames[static_cast<std::size_t>(at[i] - before - 1)];
    bool box = frame.find("PRINTING WORD.PAK - PLEASE STANDBY") != std::string::npos;
    // The heading goes out before the box is drawn, as it always has.
    EXPECT_EQ(box, i >= 3) << "write " << i << " with the frame:\n" << frame;
  }
}

TEST(Printout, NothingIsLeftToRetestAfterwards) {
  // The same missed card, once after a "no" and once after a printout.
  for (bool printed : {false, true}) {
    Bench b;
    WritePak(b, "WORD.PAK", {kJohn});
    PrepareConsole(b.program);
    PrepareTables(b.program);
    auto& st = b.program.st;
    st.CardCount = 1;
    st.CardTable[1] = kJohn;
    st.StatusRV[1] = Missed;
    if (printed)
      b.hp.Keys({"3", "y"}).Type("WORD.PAK\r").Keys({"2"});
    else
      b.hp.Keys({"3", "n", "2"});
    b.Run(Door::EnterMainMenu);
    EXPECT_EQ(b.ScreenHas(" NO VERSES/REFS TO BE RETESTED ON "), printed) << printed << "\n"
                                                                          << b.Dump();
  }
}

TEST(Printout, APrinterThatIsNotReadyBringsTheMenuBackSilently) {
  for (int number : {24, 25, 27, 57, 68}) {
    Bench b;
    WritePak(b, "WORD.PAK", {kJohn});
    PrepareTables(b.program);
    b.program.st.CardCount = 1;
    b.program.st.CardTable[1] = kJohn;
    b.hp.printerFailure = number;
    Waits waits(b);
    b.hp.Keys({"y"});
    b.Run(Door::StartPrintout);
    EXPECT_TRUE(b.scriptEnded) << number;
    EXPECT_EQ(waits.seen, (std::vector<std::string>{"question", "menu"})) << number;
    EXPECT_FALSE(b.ScreenHas(console::FailureText(number))) << number << "\n" << b.Dump();
    EXPECT_EQ(b.hp.printed, "") << number;
    EXPECT_EQ(b.program.st.CardTable[1], kJohn) << number;
  }
}

// The trap's "start the selection again" keeps the printout going: the PAK
// chosen on the second try is printed, not drilled.
TEST(Printout, ADamagedPakShowsItsMessageThenTheSelectionAgainForThePrintout) {
  Bench b;
  WritePak(b, "WORD.PAK", {kJohn});
  PrepareTables(b.program);
  int opens = 0;
  b.hp.files.faultHook = [&](std::string_view op, std::string_view name) {
    if (op == "open" && name == "WORD.PAK" && opens++ == 0)
      console::RaiseError(console::failure::FileAlreadyOpen);
  };
  Waits waits(b);
  b.hp.Keys({"y"}).Type("WORD.PAK\r").Type("WORD.PAK\r");
  b.Run(Door::StartPrintout);
  EXPECT_EQ(b.hp.pauses, std::vector<int>{console::LongPause});
  EXPECT_EQ(waits.seen, (std::vector<std::string>{"question", "selection", "menu"}));
  EXPECT_EQ(b.hp.printed, "\r\n" + Heading("WORD.PAK") + CardLines(kJohn));
}

TEST(Printout, APrinterFailureWhileTheCardsPrintEndsTheProgram) {
  Bench b;
  WritePak(b, "WORD.PAK", {kJohn});
  // The test line goes through; the paper runs out at the heading. At the
  // test line this failure would have been taken back to the menu.
  b.hp.onKeyWait = [&] {
    if (b.ScreenHas("Select the Memory PAK")) b.hp.printerFailure = console::failure::OutOfPaper;
  };
  b.hp.Keys({"y"}).Type("WORD.PAK\r").Keys({" "});
  b.Run(Door::StartPrintout);
  EXPECT_FALSE(b.scriptEnded);
  EXPECT_EQ(b.result.exitCode, 1);
  EXPECT_TRUE(b.ScreenHas("Out of paper")) << b.Dump();
  EXPECT_EQ(b.hp.printed, "\r\n");
}

}  // namespace
}  // namespace kestrane::print
