// Bibles through the SWORD library: the installed modules, their books and
// chapters, the verses of a reference. Built into the module kestrane-bible.so
// alone, behind the C table of text/module_abi.h; the program reaches it
// through text/engine.hpp. It uses text/ and base/.
#pragma once
