// The 80 x 25 program's state: the one struct of program-wide state with the
// names its behaviour uses (program.hpp), the doors its flows return
// (door.hpp), the start-up steps and resets (prepare.hpp) and the error
// trap's rules (trap.hpp). It uses the console and the PAK data (with the
// record file of storage/ under them); every screen of the 80 x 25 program
// stands on it, no command does.
#pragma once
