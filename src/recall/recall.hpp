// Study with typed recall: the words of a verse, hints that fade as it
// becomes known, the first-letter prompt, passages asked in order and the
// words most often missed. It uses study/ and text/.
#pragma once
