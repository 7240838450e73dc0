// Prompt sheets: each card's reference with the first letters of its verse,
// for printing or a wallet card. Pure: the caller reads the PAK.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pak/card.hpp"

namespace kestrane::cli {

// The card's first-letter prompt laid out as a card of its own (the
// reference and the prompt wrapped into lines of 70), or the reason it
// does not fit.
std::optional<std::string> PromptCard(const pak::ScriptureCard& card, pak::ScriptureCard& out);

// UTF-8: a title line, then per card a blank line, the reference and the
// prompt's lines.
std::string ExportPrompts(const std::vector<pak::ScriptureCard>& cards, std::string_view title);

}  // namespace kestrane::cli
