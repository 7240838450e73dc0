// What the 80 x 25 program's screens share to read the user: the key waits,
// the dotted fields and the yes/no question box. It uses the program state
// and the console under it.
#pragma once
