// Choosing a PAK on screen: the selection screen with the PAKs on disk listed
// (listing.hpp) and the name typed, and the loading box that fills the card
// table. The drill, the editor and the printout use it; it uses the key waits
// of input/ and what stands under them (state, console, the PAK data).
#pragma once

#include "state/program.hpp"

namespace kestrane::pak {

enum class LoadOutcome { Loaded, Empty };

LoadOutcome LoadPak(Program& p, const std::string& name);
// Shows the PAKs on disk, reads a name and loads it; returns once a PAK is in
// the card table.
void SelectAndLoadPak(Program& p);

}  // namespace kestrane::pak
