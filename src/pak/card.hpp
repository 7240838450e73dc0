// The card type now lives in state/card.hpp; this name is kept for the files
// that still include it.
#pragma once

#include "state/card.hpp"
