// Notes for the user that are no failure: a file left alone, a printout
// left unfinished. Each is said once, on standard error, or kept while the
// screens are up and said after them.
#pragma once

#include <string>
#include <vector>

namespace kestrane::console {

// "kestrane: TEXT" on standard error, unless the same was said before.
void Note(const std::string& text);

// While held, notes are kept for TakeHeldNotes instead.
void HoldNotes(bool hold);
std::vector<std::string> TakeHeldNotes();

}  // namespace kestrane::console
