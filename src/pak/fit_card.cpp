/*
 * Turns a UTF-8 reference and verse into a card of blank-padded, fixed-width fields, or gives the
 * reason it cannot. Fit converts and, if need be, shortens the reference, then takes the verse one
 * line break at a time: each segment is converted into text_, wrapped, and handed line by line to
 * Put, which counts in used_ and filled_. Padding comes last, once the line count is known to fit.
 * The buffers live on between cards, so each Fit resets the counts and the approximations before
 * using them.
 */
#include "pak/fit_card.hpp"

#include <algorithm>

#include "base/cp437.hpp"
#include "pak/record.hpp"

namespace kestrane::pak {

namespace {

std::optional<std::string> ToCp437(const text::Engine& engine, std::string_view utf8,
                                   std::string& out, std::vector<text::Approximation>& approx,
                                   bool printableAscii = false) {
  if (printableAscii || console::IsPrintableAscii(utf8)) {
    out.assign(utf8);
    return std::nullopt;
  }
  return engine.toCp437(utf8, out, approx);
}

// `text` (without trailing blanks) wrapped at blanks into lines of at most
// LineLength, each handed to `put`. A text that fits a line stays exactly
// as it is, inner blanks included, so exported lines come back unchanged.
template <class Put>
std::optional<std::string> Wrapped(std::string_view rest, const Put& put) {
  // The text must come without trailing blanks: what is left then always ends in a word, so the
  // searches for a non-blank below find one.
  while (rest.size() > static_cast<std::size_t>(LineLength)) {
    // The search includes index 70, one past the last column, so a blank there lets a line fill
    // all 70 columns.
    std::size_t cut = rest.find_last_of(' ', LineLength);
    std::size_t start = rest.find_first_not_of(' ');
    // The only blanks within reach are leading ones, or there are none, so the first word itself
    // is too long; a 75-letter word is reported as 75 characters.
    if (cut == std::string_view::npos || cut < start) {
      std::size_t end = rest.find(' ', start);
      std::size_t wordLength = (end == std::string_view::npos ? rest.size() : end) - start;
      return "a word of " + std::to_string(wordLength) + " characters is longer than a line (" +
             std::to_string(LineLength) + " columns)";
    }
    std::string_view line = rest.substr(0, cut);
    // A run of several blanks at the break leaves some before the cut; they are dropped here, and
    // those after it below.
    line.remove_suffix(line.size() - (line.find_last_not_of(' ') + 1));
    put(line);
    rest.remove_prefix(cut);
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
  }
  // Runs for an empty text too, so a blank line inside a verse still takes up a line.
  put(rest);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WrapLine(std::string text, std::vector<std::string>& lines) {
  text = console::TrimEnd(std::move(text));
  if (text.size() <= static_cast<std::size_t>(LineLength)) {
    lines.push_back(std::move(text));  // the usual verse: one line, not copied
    return std::nullopt;
  }
  return Wrapped(text, [&lines](std::string_view line) { lines.emplace_back(line); });
}

std::optional<std::string> FitCard(std::string_view reference, std::string_view verse,
                                   ScriptureCard& out, std::string* shortenedFrom,
                                   std::vector<text::Approximation>* approximated) {
  // Fitting into a local card leaves the caller's card untouched on failure, which Fit alone does
  // not promise.
  CardFitter fitter;
  ScriptureCard card;
  auto why = fitter.Fit(reference, verse, card, shortenedFrom, approximated);
  if (!why) out = std::move(card);
  return why;
}

void CardFitter::Put(std::string_view line, ScriptureCard& out) {
  // Lines past the sixth are counted but not stored, so the refusal can say how many the verse
  // needs.
  if (used_ < static_cast<std::size_t>(LineCount)) out.lines[used_].assign(line);
  ++used_;
  // The verse "a\n\nb\n" gives four lines, the last empty: used_ ends at 4 and filled_ at 3.
  if (!line.empty()) filled_ = used_;
}

std::optional<std::string> CardFitter::Wrap(ScriptureCard& out) {
  // On an all-blank text the search gives npos, and npos + 1 is 0, so everything is erased.
  text_.erase(text_.find_last_not_of(' ') + 1);
  return Wrapped(text_, [this, &out](std::string_view line) { Put(line, out); });
}

std::optional<std::string> CardFitter::Fit(std::string_view reference, std::string_view verse,
                                           ScriptureCard& out, std::string* shortenedFrom,
                                           std::vector<text::Approximation>* approximated,
                                           bool printableAscii) {
  if (reference.find('\n') != std::string_view::npos)
    return "the reference holds a line break; a reference is one line";
  if (!engine_) engine_ = &text::LoadOrAscii();
  const text::Engine& engine = *engine_;
  approx_.clear();
  if (auto why = ToCp437(engine, reference, ref_, approx_, printableAscii))
    return "reference: " + *why;
  ref_.erase(ref_.find_last_not_of(' ') + 1);
  if (ref_.size() > static_cast<std::size_t>(ReferenceLength)) {
    std::string shorter;
    std::vector<text::Approximation> ignored;
    // The short form is converted and measured again before it is accepted; a result still over 15
    // columns is refused like the long one.
    if (auto s = engine.shortReference(std::string(console::TrimBlanks(ref_)));
        s && !engine.toCp437(*s, shorter, ignored) &&
        shorter.size() <= static_cast<std::size_t>(ReferenceLength)) {
      if (shortenedFrom) *shortenedFrom = std::string(console::TrimBlanks(reference));
      ref_ = shorter;
    } else {
      return "the reference \"" + std::string(console::TrimBlanks(reference)) + "\" is " +
             std::to_string(ref_.size()) + " columns; at most " + std::to_string(ReferenceLength) +
             " fit";
    }
  }

  used_ = filled_ = 0;
  // The body runs at least once, so an empty verse gives one empty line, filled_ stays 0 and the
  // card gets six blank lines.
  for (std::size_t start = 0;;) {
    const std::size_t end = verse.find('\n', start);
    std::string_view segment =
        verse.substr(start, end == std::string_view::npos ? end : end - start);
    if (auto why = ToCp437(engine, segment, text_, approx_, printableAscii))
      return "verse: " + *why;
    if (auto why = Wrap(out)) return "verse: " + *why;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Empty lines at the end are no lines of the card.
  if (filled_ > static_cast<std::size_t>(LineCount))
    return "the verse needs " + std::to_string(filled_) + " lines of " +
           std::to_string(LineLength) + " columns; a card holds " + std::to_string(LineCount);

  // Each line is at most LineLength already: padded, by copying blanks
  // (a fill of a few bytes is slower); a line past the verse is often
  // blank already from the card before.
  static const std::string blank(LineLength, ' ');
  out.reference.assign(ref_, 0, ReferenceLength);
  out.reference.append(blank, 0, ReferenceLength - out.reference.size());
  for (std::size_t k = 0; k < static_cast<std::size_t>(LineCount); ++k) {
    std::string& line = out.lines[k];
    // Lines from filled_ on may still hold an earlier card's text, so they are replaced whole, not
    // padded.
    if (k < filled_)
      line.append(blank, 0, LineLength - line.size());
    else if (line != blank)
      line.assign(blank);
  }
  // The caller's old list comes back in approx_ and is cleared by the next Fit.
  if (approximated) approximated->swap(approx_);
  return std::nullopt;
}

}  // namespace kestrane::pak
