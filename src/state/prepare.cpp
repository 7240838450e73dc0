#include "state/prepare.hpp"

namespace kestrane {

void PrepareConsole(Program& p) {
  // A terminal has no function-key label line, soft-key strings or display
  // pages: what is left is the cleared screen and the hidden cursor.
  p.con.ClearScreen();
  p.con.MoveCursor(1, 1);
  p.con.ShowCursor(false);
}

void PrepareTables(Program& p) {
  p.st.RunMode = RunModeKind::Drill;
  p.st.CardTable.assign(CardCapacity + 1, pak::ScriptureCard{});
  p.st.StatusRV.assign(CardCapacity + 1, NotAsked);
  p.st.StatusVR.assign(CardCapacity + 1, NotAsked);
  p.st.ErrorTrapInstalled = true;
  p.con.SetColors(14, 0);
  EnsureScoreLog(p);
}

void PrepareMenu(Program& p) {
  p.st.ErrorTrapInstalled = true;
  p.con.platform().random.Seed(static_cast<unsigned>(p.con.Now().tm_sec % 60));
  p.con.ClearScreen();
  ClosePakFile(p);
  p.con.f1Trap = true;
}

void FullReset(Program& p) {
  p.st = State{};  // closes the PAK file with it; removes the error trap
  p.con.f1Trap = false;
}

void EnsureScoreLog(Program& p) {
  p.con.files().EnsureFile(ScoreLogName);
}

void ClosePakFile(Program& p) {
  p.st.PakFile.Close();
}

}  // namespace kestrane
