#include "cli/prompt_text.hpp"

#include "base/cp437.hpp"
#include "cli/card_text.hpp"
#include "pak/fit_card.hpp"
#include "recall/prompt.hpp"

namespace kestrane::cli {

std::optional<std::string> PromptCard(const pak::ScriptureCard& card, pak::ScriptureCard& out) {
  // Laid out by the same fitting as an imported card.
  return pak::FitCard(console::Cp437ToUtf8(card.reference),
                      console::Cp437ToUtf8(recall::FirstLetterPrompt(card)), out);
}

std::string ExportPrompts(const std::vector<pak::ScriptureCard>& cards, std::string_view title) {
  std::string out = console::Cp437ToUtf8(title) + ", " + std::to_string(cards.size()) +
                    (cards.size() == 1 ? " card\n" : " cards\n");
  for (const auto& card : cards) {
    std::string ref = card.reference;
    while (!ref.empty() && ref.back() == ' ') ref.pop_back();
    out += "\n" + console::Cp437ToUtf8(ref) + "\n";
    pak::ScriptureCard prompt;
    if (PromptCard(card, prompt)) {
      // Cannot happen for a card read from a PAK (the prompt is shorter
      // than its verse); the prompt as one line all the same.
      out += console::Cp437ToUtf8(recall::FirstLetterPrompt(card)) + "\n";
      continue;
    }
    for (const auto& line : UsedLines(prompt)) out += console::Cp437ToUtf8(line) + "\n";
  }
  return out;
}

}  // namespace kestrane::cli
