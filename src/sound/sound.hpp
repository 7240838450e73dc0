// Sound out of the machine's speakers: the sound device opened at run time,
// the program's tones as square waves, a card's reference in words, the
// narrator on a thread of its own and the speech of a study session. It uses
// study/ and speech/ (and the console's speaker interface).
#pragma once
