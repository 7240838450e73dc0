/*
 * Drives the whole program as a loop over doors: each step runs the function behind the current
 * door, and that function's return value names the next one. Failures, exit requests and
 * termination arrive as exceptions and are turned into doors too, so the loop has one way out,
 * Door::End. The RunResult is filled in along the way by the exit routine or the failure ending
 * and handed to the caller.
 */
#include "shell/run.hpp"

#include "base/failure.hpp"
#include "drill/drill.hpp"
#include "editor/editor.hpp"
#include "print/print.hpp"
#include "scores/scores.hpp"
#include "shell/shell.hpp"
#include "state/prepare.hpp"
#include "state/trap.hpp"

namespace kestrane::shell {

namespace {

Door Walk(Program& p, Door door, RunResult& result) {
  switch (door) {
    case Door::StartUp:
      return StartUp(p);
    case Door::EnterMainMenu:
      return EnterMainMenu(p);
    case Door::ShowMainMenu:
      return ShowMainMenu(p);
    case Door::WaitMenuChoice:
      return WaitMenuChoice(p);
    case Door::StartDrill:
      return drill::StartDrill(p);
    case Door::DrillSelect:
      return drill::DrillSelect(p);
    case Door::ChooseDirection:
      return drill::ChooseDirection(p);
    case Door::DrillLoop:
      return drill::DrillLoop(p);
    case Door::StartPrintout:
      return print::StartPrintout(p);
    case Door::PrintSelect:
      return print::PrintSelect(p);
    // This door draws nothing itself; it costs one extra turn of the loop to pick the real one
    // from RunMode.
    case Door::ResumeSelection:
      // The selection starts again for whichever flow had called it.
      return p.st.RunMode == RunModeKind::Printout ? Door::PrintSelect : Door::DrillSelect;
    case Door::EnterEditMenu:
      return editor::EnterEditMenu(p);
    case Door::ShowEditMenu:
      return editor::ShowEditMenu(p);
    case Door::ShowPakList:
      return editor::ShowPakList(p);
    case Door::EnterCards:
      return editor::EnterCards(p);
    case Door::BrowsePak:
      return editor::BrowsePak(p);
    case Door::ScoreTable:
      return scores::ScoreTable(p);
    case Door::EmptyScoreTable:
      return scores::EmptyScoreTable(p);
    case Door::EraseScores:
      return scores::EraseScores(p);
    case Door::Exit:
      return ExitRoutine(p, result);
    case Door::End:
      break;
  }
  return Door::End;
}

// A failure no trap takes: its text, "Hit any key to return to system", a
// key, the end. Nothing is saved.
void EndWithFailure(Program& p, const console::Failure& f, RunResult& result) {
  auto& con = p.con;
  p.st.ErrorTrapInstalled = false;
  con.f1Trap = false;
  ClosePakFile(p);
  // Starts the failure text on a fresh line when the cursor was left partway along a row.
  if (con.CursorColumn() != 1) con.PutLine();
  std::string text = console::FailureText(f.number);
  con.PutLine(text);
  con.PutText("Hit any key to return to system");
  // An exit request during this wait counts as the key. Let through from ApplyTrap, it would reach
  // RunDoors and send the program to the exit routine, whose verse would replace the failure text
  // in the farewell.
  try {
    con.WaitForKey();
  } catch (const console::ExitRequested&) {
  }
  result.exitCode = 1;
  result.farewell = {text};
  result.diagnostic = f.detail;
}

void ShowDamagedPakMessage(Program& p) {
  auto& con = p.con;
  con.PutLineAt(12, 10, {7, 4},
                " Your Selected Biblepak has Been Damaged - Recopy from Master Disk ");
  con.Pause(console::LongPause);
  con.SetColors(14, 0);
  ClosePakFile(p);
}

// Where the error trap sends a failure; Door::End when the program ends.
Door ApplyTrap(Program& p, const console::Failure& f, RunResult& result) {
  // With no trap installed, the recovery rules are not consulted at all.
  if (!p.st.ErrorTrapInstalled) {
    EndWithFailure(p, f, result);
    return Door::End;
  }
  switch (TrapRule(f.number, f.site)) {
    case Recovery::ShowMainMenu:
      return Door::ShowMainMenu;
    case Recovery::EditMenu:
      p.con.ClearScreen();
      return Door::ShowEditMenu;
    case Recovery::RestartSelection:
      return Door::ResumeSelection;
    case Recovery::DamagedPak:
      ShowDamagedPakMessage(p);
      return Door::ResumeSelection;
    case Recovery::EndProgram:
      break;
  }
  EndWithFailure(p, f, result);
  return Door::End;
}

}  // namespace

RunResult RunDoors(Program& p, Door door) {
  RunResult result;
  while (door != Door::End) {
    try {
      // The inner try takes failures from a door, the outer one those thrown by the recovery
      // itself, since a handler is not covered by its own try. Exit requests and termination pass
      // the inner handler and land in the outer ones.
      try {
        door = Walk(p, door, result);
      } catch (const console::Failure& f) {
        door = ApplyTrap(p, f, result);
      }
    } catch (const console::Failure& again) {
      // A failure inside a recovery has no trap left to go to.
      EndWithFailure(p, again, result);
      door = Door::End;
    } catch (const console::ExitRequested&) {
      // Goes round the loop once more so that ExitRoutine still closes the PAK file and fills the
      // farewell.
      door = Door::Exit;
    } catch (const console::Terminated& t) {
      ClosePakFile(p);
      // The shell convention for a death by signal: SIGTERM, 15, gives 143. The exit routine is
      // skipped, so the file is closed here.
      result.exitCode = 128 + t.signal;
      door = Door::End;
    }
  }
  return result;
}

RunResult RunProgram(console::Console& con) {
  Program p(con);
  return RunDoors(p, Door::StartUp);
}

}  // namespace kestrane::shell
