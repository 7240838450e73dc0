// The spine: start-up, the main menu, the title screen, the exit routine,
// and the run loop that walks through the doors. The top of the 80 x 25
// program: it uses the drill, the editor, the printout and the score table.
#pragma once

#include "shell/run.hpp"
#include "state/program.hpp"

namespace kestrane::shell {

Door StartUp(Program& p);
Door ShowTitle(Program& p);
Door EnterMainMenu(Program& p);
Door ShowMainMenu(Program& p);
Door WaitMenuChoice(Program& p);
// The closing verse; fills the farewell the terminal leaves behind.
Door ExitRoutine(Program& p, RunResult& result);

}  // namespace kestrane::shell
