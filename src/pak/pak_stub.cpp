/*
 * Loads nothing: LoadPak reports Empty whatever the name, and SelectAndLoadPak returns at once.
 */
#include "pak/pak.hpp"

namespace kestrane::pak {
LoadOutcome LoadPak(Program&, const std::string&) { return LoadOutcome::Empty; }
void SelectAndLoadPak(Program&) {}
}  // namespace kestrane::pak
