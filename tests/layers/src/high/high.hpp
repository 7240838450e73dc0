// A library that includes from the one below it.
#pragma once

#include "low/low.hpp"
