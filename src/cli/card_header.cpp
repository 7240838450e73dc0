/*
 * Turns the header lines of a card file into settings, then uses those settings to find the
 * reference and the verse in each record. CardReader::Next drives it: ReadHeader fills a Settings
 * from "#" lines until the first card, SniffSeparator decides the separator if none was named, and
 * PickFields is then asked about each record. Settings carries everything learned from one step to
 * the next. Problems with a record come back as text for the user, and an empty optional means
 * success.
 */
#include "cli/card_header.hpp"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "base/cp437.hpp"

namespace kestrane::cli::cards {

namespace {

// The separator a "#separator:" header names.
std::optional<char> SeparatorNamed(std::string_view value) {
  std::string v = console::LowerCase(console::TrimBlanks(value));
  if (v == "tab" || value == "\t") return '\t';
  if (v == "comma") return ',';
  if (v == "semicolon") return ';';
  if (v == "space") return ' ';
  if (v == "pipe") return '|';
  if (v == "colon") return ':';
  // Another single character stands for itself; an unknown longer word gives nullopt, and
  // ReadHeader then keeps the separator it had.
  if (v.size() == 1) return v[0];
  return std::nullopt;
}

// The leftmost matching column wins, whatever the order of `names`: columns "front", "reference"
// give 0. -1 when none matches.
int ColumnNamed(const std::vector<std::string>& columns, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    for (auto n : names)
      if (columns[i] == n) return static_cast<int>(i);
  return -1;
}

std::string NoVerse(const Settings& s) {
  return "no verse: a card is a reference, " + SeparatorName(s.separator) + " and the verse";
}

std::string TooMany(std::size_t n, const Settings& s) {
  return std::to_string(n) + " fields where a card has 2" +
         (s.separator == ',' ? " (put a verse that holds commas in double quotes)" : "");
}

}  // namespace

void ReadHeader(std::string_view line, Settings& s) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string key = console::LowerCase(console::TrimBlanks(line.substr(1, colon - 1)));
  std::string_view value = line.substr(colon + 1);
  if (key == "separator") {
    if (auto sep = SeparatorNamed(value)) s.separator = *sep;
  } else if (key == "html") {
    s.html = console::LowerCase(console::TrimBlanks(value)) == "true";
  } else if (key == "columns") {
    // The list is split by the separator known so far, so a "#separator:" line counts here only
    // when it comes before "#columns:".
    char sep =
        s.separator ? s.separator : (value.find('\t') != std::string_view::npos ? '\t' : ',');
    s.columns.clear();
    for (auto name : console::SplitAt(value, sep))
      s.columns.push_back(console::LowerCase(console::TrimBlanks(name)));
  } else if (key.ends_with(" column")) {
    // atoi gives 0 for text that is no number, and such a value is dropped: metaColumns holds only
    // positions from 1 up.
    int n = std::atoi(std::string(console::TrimBlanks(value)).c_str());
    if (n > 0) s.metaColumns.push_back(n);
  }
}

char SniffSeparator(std::string_view firstLine, bool csvName) {
  if (firstLine.find('\t') != std::string_view::npos) return '\t';
  std::size_t semicolon = firstLine.find(';'), comma = firstLine.find(',');
  if (csvName && comma != std::string_view::npos) return ',';
  if (semicolon == std::string_view::npos && comma == std::string_view::npos)
    return csvName ? ',' : '\t';
  // npos is the largest size_t, so a missing character counts as coming last: "John 3:16;For God"
  // compares 9 with npos and gives ';'.
  return semicolon < comma ? ';' : ',';
}

std::string SeparatorName(char sep) {
  switch (sep) {
    case '\t':
      return "a tab";
    case ',':
      return "a comma";
    case ';':
      return "a semicolon";
    case ' ':
      return "a blank";
    case '|':
      return "a vertical bar";
    default:
      return std::string("\"") + sep + "\"";
  }
}

// Wider than the names PickFields looks for, so a first row such as "Deck", "Reference", "Verse"
// is still recognised as column names.
bool IsColumnName(std::string_view field) {
  std::string name = console::LowerCase(console::TrimBlanks(field));
  for (std::string_view n : {"reference", "ref", "verse", "text", "front", "back", "question",
                             "answer", "tags", "deck", "notetype"})
    if (name == n) return true;
  return false;
}

std::optional<std::string> PickFields(const std::vector<std::string>& fields, const Settings& s,
                                      std::string_view& reference, std::string_view& verse) {
  static constexpr std::string_view refNames[] = {"reference", "ref", "front", "question"},
                                    textNames[] = {"verse", "text", "back", "answer"};
  int ref = ColumnNamed(s.columns, refNames);
  int text = ColumnNamed(s.columns, textNames);
  if (ref >= 0 && text >= 0) {
    // Guards both indexes below: with the reference at 0 and the verse at 2, a record needs at
    // least 3 fields. Further fields are ignored.
    if (static_cast<int>(fields.size()) <= std::max(ref, text))
      return "the line has " + std::to_string(fields.size()) +
             (fields.size() == 1 ? " field" : " fields") + "; the verse is field " +
             std::to_string(std::max(ref, text) + 1);
    reference = fields[ref];
    verse = fields[text];
    return std::nullopt;
  }
  if (s.metaColumns.empty()) {
    // The usual file: every field is the card's. Empty fields after the
    // verse (an empty tags column) are harmless.
    std::size_t n = fields.size();
    while (n > 2 && fields[n - 1].find_first_not_of(" \t") == std::string::npos) --n;
    // The trimming stops at two fields, so an empty verse still passes here and CardReader::Next
    // refuses it with its own reason.
    if (n < 2) return NoVerse(s);
    if (n > 2) return TooMany(n, s);
    reference = fields[0];
    verse = fields[1];
    return std::nullopt;
  }
  // What is left once the metadata columns are skipped: with metaColumns {1}, the fields "Deck",
  // "John 3:16", "For God" leave the last two.
  std::vector<const std::string*> cardFields;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (std::find(s.metaColumns.begin(), s.metaColumns.end(), static_cast<int>(i) + 1) ==
        s.metaColumns.end())
      cardFields.push_back(&fields[i]);
  // Empty fields after the verse (an empty tags column) are harmless.
  while (cardFields.size() > 2 && cardFields.back()->find_first_not_of(" \t") == std::string::npos)
    cardFields.pop_back();
  if (cardFields.size() < 2) return NoVerse(s);
  if (cardFields.size() > 2) return TooMany(cardFields.size(), s);
  reference = *cardFields[0];
  verse = *cardFields[1];
  return std::nullopt;
}

}  // namespace kestrane::cli::cards
