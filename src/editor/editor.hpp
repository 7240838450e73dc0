// The PAK editor: edit menu, card entry, browse and correct.
#pragma once

#include "state/program.hpp"

namespace kestrane::editor {

Door EnterEditMenu(Program& p);
Door ShowEditMenu(Program& p);
Door ShowPakList(Program& p);
Door EnterCards(Program& p);
Door BrowsePak(Program& p);

}  // namespace kestrane::editor
