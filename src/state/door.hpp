// Flows never call the next screen: they return the door it is entered by,
// and the run loop walks through doors, so the stack never grows.
#pragma once

namespace kestrane {

enum class Door {
  StartUp,
  EnterMainMenu,    // prepare, then draw the menu
  ShowMainMenu,     // draw the menu only
  WaitMenuChoice,   // read the next menu key only
  StartDrill,       // choice 1: reset, prepare, then the PAK selection
  DrillSelect,      // choose and load a PAK for the drill, then the direction
  ChooseDirection,  // the direction screen (drill and retest)
  DrillLoop,        // the card cycles of a drill or retest
  StartPrintout,    // choice 3: printer question and test line
  PrintSelect,      // choose and load a PAK, print it, reset
  ResumeSelection,  // the error trap's "start the selection again"
  EnterEditMenu,
  ShowEditMenu,
  ShowPakList,
  EnterCards,
  BrowsePak,
  ScoreTable,       // choice 5
  EmptyScoreTable,  // after an erase
  EraseScores,      // choice 6
  Exit,             // the exit routine: closing verse, end
  End,
};

}  // namespace kestrane
