// The error trap's rules: which recovery a failure gets, by its number and
// the step it came from. Pure; applied where each recovery lives.
#pragma once

#include "base/failure.hpp"

namespace kestrane {

enum class Recovery {
  ShowMainMenu,      // back to the main menu, no message
  EditMenu,          // clear the screen, back to the edit menu
  RestartSelection,  // the PAK selection from its beginning
  DamagedPak,        // the damaged-PAK message, then the selection again
  EndProgram,        // no rule: the failure's text and the end
};

Recovery TrapRule(int number, console::FailureSite site);

}  // namespace kestrane
