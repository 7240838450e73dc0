// Unicode text (ICU) and HTML (gumbo) for the commands and typed recall. They
// are reached through engine.hpp alone; behind it stands the module
// kestrane-text.so, loaded at run time and checked by its stamp before use,
// or, in the tests, the same code linked in. It uses base/ only.
#pragma once
