#include "recall/prompt.hpp"

#include "recall/words.hpp"

namespace kestrane::recall {

namespace {

// What stands between two words, with each run of blanks made one blank.
void AppendGap(std::string& out, std::string_view gap) {
  for (char c : gap) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
}

}  // namespace

std::string FirstLetterPrompt(const pak::ScriptureCard& card) {
  // The used lines as one text, so a line end is a blank like any other.
  std::string text;
  for (const auto& line : card.lines) {
    std::size_t end = line.find_last_not_of(' ');
    if (end == std::string::npos) continue;
    if (!text.empty()) text += ' ';
    text.append(line, 0, end + 1);
  }
  std::string out;
  std::size_t at = 0;
  for (const Word& w : FindWords(text)) {
    auto column = static_cast<std::size_t>(w.column);
    AppendGap(out, std::string_view(text).substr(at, column - at));
    out += w.text[0];
    at = column + static_cast<std::size_t>(w.length);
  }
  AppendGap(out, std::string_view(text).substr(at));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace kestrane::recall
