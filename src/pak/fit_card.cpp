#include "pak/fit_card.hpp"

#include <algorithm>

#include "base/cp437.hpp"
#include "pak/record.hpp"

namespace kestrane::pak {

namespace {

std::optional<std::string> ToCp437(const text::Engine& engine, std::string_view utf8,
                                   std::string& out, std::vector<text::Approximation>& approx) {
  if (console::IsPrintableAscii(utf8)) {
    out.assign(utf8);
    return std::nullopt;
  }
  return engine.toCp437(utf8, out, approx);
}
}  // namespace

// A text that fits a line stays exactly as it is, inner blanks included, so
// exported lines come back unchanged.
std::optional<std::string> WrapLine(std::string text, std::vector<std::string>& lines) {
  text = console::TrimEnd(std::move(text));
  std::string_view rest = text;
  while (rest.size() > static_cast<std::size_t>(LineLength)) {
    std::size_t cut = rest.find_last_of(' ', LineLength);
    std::size_t start = rest.find_first_not_of(' ');
    if (cut == std::string_view::npos || cut < start) {
      std::size_t end = rest.find(' ', start);
      std::size_t wordLength = (end == std::string_view::npos ? rest.size() : end) - start;
      return "a word of " + std::to_string(wordLength) + " characters is longer than a line (" +
             std::to_string(LineLength) + " columns)";
    }
    std::string line(rest.substr(0, cut));
    line = console::TrimEnd(std::move(line));
    lines.push_back(line);
    rest.remove_prefix(cut);
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
  }
  if (rest.size() == text.size())
    lines.push_back(std::move(text));  // the usual verse: one line, not copied
  else
    lines.emplace_back(rest);
  return std::nullopt;
}

std::optional<std::string> FitCard(std::string_view reference, std::string_view verse,
                                   ScriptureCard& out, std::string* shortenedFrom,
                                   std::vector<text::Approximation>* approximated) {
  if (reference.find('\n') != std::string_view::npos)
    return "the reference holds a line break; a reference is one line";
  const text::Engine& engine = text::LoadOrAscii();
  std::vector<text::Approximation> approx;
  std::string ref;
  if (auto why = ToCp437(engine, reference, ref, approx)) return "reference: " + *why;
  ref = console::TrimEnd(std::move(ref));
  if (ref.size() > static_cast<std::size_t>(ReferenceLength)) {
    std::string shorter;
    std::vector<text::Approximation> ignored;
    if (auto s = engine.shortReference(std::string(console::TrimBlanks(ref)));
        s && !engine.toCp437(*s, shorter, ignored) &&
        shorter.size() <= static_cast<std::size_t>(ReferenceLength)) {
      if (shortenedFrom) *shortenedFrom = std::string(console::TrimBlanks(reference));
      ref = shorter;
    } else {
      return "the reference \"" + std::string(console::TrimBlanks(reference)) + "\" is " +
             std::to_string(ref.size()) + " columns; at most " + std::to_string(ReferenceLength) +
             " fit";
    }
  }

  std::vector<std::string> lines;
  lines.reserve(LineCount);
  for (std::size_t start = 0;;) {
    const std::size_t end = verse.find('\n', start);
    std::string_view segment =
        verse.substr(start, end == std::string_view::npos ? end : end - start);
    std::string text;
    if (auto why = ToCp437(engine, segment, text, approx)) return "verse: " + *why;
    if (auto why = WrapLine(std::move(text), lines)) return "verse: " + *why;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() > static_cast<std::size_t>(LineCount))
    return "the verse needs " + std::to_string(lines.size()) + " lines of " +
           std::to_string(LineLength) + " columns; a card holds " + std::to_string(LineCount);

  out = ScriptureCard{};
  out.reference = Fit(ref, ReferenceLength);
  // Each line is at most LineLength already: padded, not copied.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    out.lines[k] = std::move(lines[k]);
    out.lines[k].resize(LineLength, ' ');
  }
  if (approximated) *approximated = std::move(approx);
  return std::nullopt;
}

}  // namespace kestrane::pak
