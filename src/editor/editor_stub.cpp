/*
 * Each editor function here returns the main menu door at once, without touching program state or
 * a file.
 */
#include "editor/editor.hpp"

namespace kestrane::editor {
Door EnterEditMenu(Program&) { return Door::EnterMainMenu; }
Door ShowEditMenu(Program&) { return Door::EnterMainMenu; }
Door ShowPakList(Program&) { return Door::EnterMainMenu; }
Door EnterCards(Program&) { return Door::EnterMainMenu; }
Door BrowsePak(Program&) { return Door::EnterMainMenu; }
}  // namespace kestrane::editor
