// The ground every library stands on: the program's text in code page 437
// (cp437.hpp), the numbered failures and the exit requests thrown through
// every layer (failure.hpp), notes for the user that are no failure
// (notes.hpp), rounding without the maths library and the program's version.
// It uses the C++ library and the system only.
#pragma once
