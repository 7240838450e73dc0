#include <array>

#include "console/window.hpp"
#include "drill/drill.hpp"
#include "input/keywait.hpp"
#include "shell/shell.hpp"
#include "state/prepare.hpp"

namespace kestrane::shell {

using console::DrawFrame;
using console::DrawWindow;
using console::MakeAttribute;

Door StartUp(Program& p) {
  PrepareConsole(p);
  PrepareTables(p);
  return ShowTitle(p);
}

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
  auto& con = p.con;
  DrawFrame(con);
  DrawWindow(con, 2, 31, 3, 21, MakeAttribute(0, 7), 4, 2);
  con.SetColors(0, 7);
  con.MoveCursor(3, 33);
  con.PutLine("M A I N   M E N U");
  DrawWindow(con, 7, 16, 16, 50, MakeAttribute(0, 7), 4, 2);
  for (int k = 1; k <= 7; ++k) {
    con.MoveCursor(6 + 2 * k, 24);
    con.SetColors(15, 4);
    con.PutText(std::string(" ") + static_cast<char>('0' + k) + " ");
    con.SetColors(15, 0);
    con.PutText(kItems[k - 1]);
  }
  con.SetColors(15, 1);
  con.MoveCursor(25, 32);
  con.PutText("Press Your Selection");
  return Door::WaitMenuChoice;
}

Door WaitMenuChoice(Program& p) {
  auto& con = p.con;
  for (;;) {
    input::AwaitKey(p);
    con.SetColors(14, 0);
    const std::string& k = p.st.LastKey;
    int choice = (k.size() == 1 && k[0] >= '1' && k[0] <= '7') ? k[0] - '0' : 0;
    switch (choice) {
      case 1:
        return Door::StartDrill;
      case 2:
        p.st.RunMode = RunModeKind::Retest;
        drill::BuildMissedLists(p);
        if (p.st.MissedCountRV == 0 && p.st.MissedCountVR == 0) {
          con.MoveCursor(10, 24);
          con.SetColors(15, 4);
          con.PutText(" NO VERSES/REFS TO BE RETESTED ON ");
          con.Pause(LongPause);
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
