// The pieces of the card cycle that the drill and the retest share.
#pragma once

#include <string>

#include "state/program.hpp"

namespace kestrane::drill {

// The card being asked: card CardIndex in a drill, entry MissedIndex of the
// chosen direction's missed list in a retest.
const pak::ScriptureCard& CurrentCard(const Program& p);

// Card box rows 7-13 from column 6 blanked in black on white.
void ClearCardBox(Program& p);
// The question side, the instructions, the top bar, then any key.
void ShowQuestion(Program& p);
// The three score keys and the whole card.
void ShowAnswer(Program& p);
void ShowVersesLeft(Program& p);
void ShowScoreLine(Program& p);
// "1", "2" or "3"; every other key is ignored without a sound.
char AwaitScoreKey(Program& p);

// A uniform whole number from 1 to n.
int Draw(Program& p, int n);

enum class RetestStep { Redraw, Next, Finished };
// One drawn entry of the retest: skipped when done, else asked and scored.
RetestStep RetestEntry(Program& p);
Door RetestEndScreen(Program& p);

}  // namespace kestrane::drill
