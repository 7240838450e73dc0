// The first-letter prompt of a verse, for a prompt sheet or a wallet card:
// each word cut to its first letter, the punctuation around it kept, blanks
// and line ends made one blank. "The LORD is my shepherd; I shall not
// want." gives "T L i m s; I s n w.".
#pragma once

#include <string>

#include "pak/card.hpp"

namespace kestrane::recall {

// Code page 437, one line, never longer than the verse's text.
std::string FirstLetterPrompt(const pak::ScriptureCard& card);

}  // namespace kestrane::recall
