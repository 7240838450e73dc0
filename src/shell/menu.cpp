/*
 * Takes the program from start-up to its main menu and turns the key pressed there into the next
 * door. The functions hand over by returning a Door, which the run loop then enters, so drawing
 * the menu and waiting for its key are separate steps. They share state through the Program.
 */
#include <array>

#include "console/window.hpp"
#include "drill/drill.hpp"
#include "input/keywait.hpp"
#include "shell/shell.hpp"
#include "state/prepare.hpp"

namespace kestrane::shell {

Door StartUp(Program& p) {
  PrepareConsole(p);
  PrepareTables(p);
  return ShowTitle(p);
}

// The error trap comes back through ShowMainMenu instead, which redraws without running
// PrepareMenu.
Door EnterMainMenu(Program& p) {
  PrepareMenu(p);
  return ShowMainMenu(p);
}

Door ShowMainMenu(Program& p) {
  static constexpr std::array<const char*, 7> kItems{
      " BEGIN KESTRANE DRILL ",          " REVIEW MISSED VERSES/REFS ",
      " PRINTOUT SELECTED MEMORY PAKs ", " EDIT or CREATE MEMORY PAKs ",
      " REVIEW OF PREVIOUS SCORES ",     " ERASE ALL PREVIOUS SCORES ",
      " EXIT KESTRANE PROGRAM ",
  };
  console::DrawMenuScreen(p.con, {2, 31, 21, 33, "M A I N   M E N U", 7, 16}, kItems);
  return Door::WaitMenuChoice;
}

Door WaitMenuChoice(Program& p) {
  auto& con = p.con;
  for (;;) {
    input::AwaitKey(p);
    con.SetColors(14, 0);
    const std::string& k = p.st.LastKey;
    // Just a single character from 1 to 7 counts: "3" gives 3, while an empty or longer string
    // gives 0 and ends in the tone below.
    int choice = (k.size() == 1 && k[0] >= '1' && k[0] <= '7') ? k[0] - '0' : 0;
    switch (choice) {
      case 1:
        return Door::StartDrill;
      case 2:
        p.st.RunMode = RunModeKind::Retest;
        drill::BuildMissedLists(p);
        // One missed item in either direction is enough to go on; the message needs both counts at
        // zero.
        if (p.st.MissedCountRV == 0 && p.st.MissedCountVR == 0) {
          con.PutAt(10, 24, {15, 4}, " NO VERSES/REFS TO BE RETESTED ON ");
          con.Pause(console::LongPause);
          con.SetColors(15, 1);
          continue;
        }
        return Door::ChooseDirection;
      case 3:
        return Door::StartPrintout;
      case 4:
        con.ClearScreen();
        return Door::EnterEditMenu;
      case 5:
        con.ClearScreen();
        return Door::ScoreTable;
      case 6:
        return Door::EraseScores;
      case 7:
        return Door::Exit;
      default:
        con.Tone(60, 3);
    }
  }
}

}  // namespace kestrane::shell
