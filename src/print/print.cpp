#include "print/print.hpp"

#include "base/failure.hpp"
#include "console/window.hpp"
#include "input/question.hpp"
#include "selection/selection.hpp"
#include "state/prepare.hpp"

namespace kestrane::print {

using console::MakeAttribute;

bool AskPrinterReady(Program& p) {
  return input::AskYesNo(p, {{10, 27, " Is Your PRINTER ONLINE and "},
                             {11, 27, "     does it have paper?    "},
                             {13, 31, " Enter <Y>es or <N>o"}});
}

Door StartPrintout(Program& p) {
  p.st.RunMode = RunModeKind::Printout;
  if (!AskPrinterReady(p)) return Door::EnterMainMenu;
  p.con.PrinterBeginJob();
  // The printer test: a printer that is off line or missing fails here, and
  // the trap brings the menu back without a word.
  console::AtSite(console::FailureSite::PrintoutFirstLine, [&] { p.con.PrinterLine(""); });
  return Door::PrintSelect;
}

void PrintCards(Program& p) {
  auto& con = p.con;
  auto& st = p.st;
  const std::string name = UpperCase(st.PakFileName);
  for (int c = 1; c <= st.CardCount; ++c) {
    if (c == 1) {
      // A printer failure from here on ends the program: no recovery could
      // pick a printout up in the middle.
      st.ErrorTrapInstalled = false;
      con.PrinterTab(21);
      con.PrinterText(" KESTRANE - ");
      con.PrinterLine(name);
      console::DrawWindow(con, 12, 8, 3, 65, MakeAttribute(0, 7), 4, 2);
      con.PutLineAt(13, 24, {1, 7}, "PRINTING " + name + " - PLEASE STANDBY");
      con.PrinterLine("");
      con.PrinterLine("");
    }
    const pak::ScriptureCard& card = st.CardTable[static_cast<std::size_t>(c)];
    con.PrinterLine(card.reference);
    con.PrinterLine("");
    for (const std::string& line : card.lines) con.PrinterLine(line);
    con.PrinterLine("");
    con.PrinterLine("");
  }
}

Door PrintSelect(Program& p) {
  pak::SelectAndLoadPak(p);
  PrintCards(p);
  p.con.PrinterEndJob();
  FullReset(p);
  PrepareConsole(p);
  PrepareTables(p);
  return Door::EnterMainMenu;
}

}  // namespace kestrane::print
