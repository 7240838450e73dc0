// The shared key waits and the dotted fields.
#pragma once

#include "state/program.hpp"

namespace kestrane::input {

// Waits for one key: typedKey as read, keyValue its digit value (else 0).
// Pasted keys are taken only with takePasted: a question is never answered
// by what a paste had left over.
void WaitKey(Program& p, bool takePasted = false);

// The dotted field of fieldLength positions at the cursor, in black on light
// grey, with the warning tones at position 60 and after 65. Sets fieldText.
// The fields take pasted text as if it were typed.
void EditField(Program& p);

// The menu-style wait: type-ahead discarded, LastKey upper-cased, a click.
void AwaitKey(Program& p);

// The file-name field: `positions` characters typed over 12 dots at (row,
// column), in red on light grey, no tones. Backspace and Left remove the last
// character (after the first one the field starts over). Returns the text.
std::string NameField(Program& p, int row, int column, int positions);

}  // namespace kestrane::input
