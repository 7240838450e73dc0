// The table of the engine's functions, for the module's entry point and for
// the copy linked straight into the tests.
#pragma once

#include "speech/engine.hpp"

namespace kestrane::speech {

const Engine& Table();

}  // namespace kestrane::speech
