// Memory PAKs: loading a PAK into the card table and the selection screen.
#pragma once

#include "state/program.hpp"

namespace kestrane::pak {

enum class LoadOutcome { Loaded, Empty };

LoadOutcome LoadPak(Program& p, const std::string& name);
// Shows the PAKs on disk, reads a name and loads it; returns once a PAK is in
// the card table.
void SelectAndLoadPak(Program& p);

}  // namespace kestrane::pak
