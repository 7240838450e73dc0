// The real terminal: the cell grid shown through ncursesw, the terminal's
// bytes decoded into the program's key texts, the signals it answers, and the
// real speaker, clock, pauses and printers behind the console's interfaces.
// It uses the console and base/ only: a front end on the terminal links no
// storage.
#pragma once
