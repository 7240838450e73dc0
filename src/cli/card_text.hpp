// Cards as text files: reading a TSV or CSV file of cards (Anki's kind
// included) into PAK cards, and writing PAK cards back out as text. Pure:
// no files are touched here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pak/card.hpp"

namespace kestrane::cli {

struct ImportedCard {
  int line;  // where the card starts in the file, from 1
  pak::ScriptureCard card;
};

struct RefusedCard {
  int line;
  std::string reason;
};

struct ParsedCards {
  std::vector<ImportedCard> cards;
  std::vector<RefusedCard> refused;
};

// Reads a UTF-8 file of cards, one a line: reference, separator, verse.
// Header lines ("#separator:", "#html:", "#columns:", "#... column:") are
// read before the first card; every other "#" line is a comment. The
// separator is a tab unless a header or the file (its first card line, or
// `csvName`) says comma.
ParsedCards ParseCards(std::string_view utf8, bool csvName);

// Fits a reference and a verse (UTF-8, '\n' for a line break) into a card:
// converted to code page 437, the verse word-wrapped into six lines of 70
// columns. Gives the reason when the card cannot be stored.
std::optional<std::string> FitCard(std::string_view reference, std::string_view verse,
                                   pak::ScriptureCard& out);

// The verse's lines for output: trailing blanks of each line dropped, and
// the trailing empty lines.
std::vector<std::string> UsedLines(const pak::ScriptureCard& card);

// TSV that Anki imports as it is, one card a line, the lines joined with
// <br>. Importing it gives back the same records.
std::string ExportTsv(const std::vector<pak::ScriptureCard>& cards, std::string_view deck);
// A plain Q:/A: form for reading.
std::string ExportText(const std::vector<pak::ScriptureCard>& cards, std::string_view title);

}  // namespace kestrane::cli
