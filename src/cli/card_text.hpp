// Cards as text files: reading a TSV or CSV file of cards (Anki's kind
// included) into PAK cards, and writing PAK cards back out as text. No
// files are touched here.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pak/card.hpp"
#include "text/engine.hpp"

namespace kestrane::cli {

struct ImportedCard {
  int line;  // where the card starts in the file, from 1
  pak::ScriptureCard card;
  std::string shortenedFrom;                      // the reference as given, when shortened
  std::vector<text::Approximation> approximated;  // characters written in other letters
};

struct RefusedCard {
  int line;
  std::string reason;
};

struct ParsedCards {
  std::vector<ImportedCard> cards;
  std::vector<RefusedCard> refused;
};

// Reads a file of cards, one a line: reference, separator, verse. Header
// lines ("#separator:", "#html:", "#columns:", "#... column:") are read
// before the first card; every other "#" line is a comment. Without a
// "#separator:" header the separator is a tab when the first card line holds
// one, else whichever of ";" and "," comes first in it (a comma first for a
// `csvName`). A first line that names the columns ("Reference", "Verse",
// "Front", "Back") says which column is which and is no card. The text is
// UTF-8; a line that is not is read as Windows-1252.
//
// The file is read a piece at a time from `read` (which fills the buffer
// and gives the bytes it put there, 0 at the end), so memory does not grow
// with its length.
class CardReader {
 public:
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;
  CardReader(Source read, bool csvName);
  ~CardReader();
  CardReader(const CardReader&) = delete;
  CardReader& operator=(const CardReader&) = delete;

  // The next card or refused card; false at the end of the file. `card`
  // points into the reader (its room is kept for the next card), valid
  // until the next call; null for a refused card.
  bool Next(const ImportedCard*& card, std::optional<RefusedCard>& refused);
  // The first line read as Windows-1252, or 0.
  int FirstWindows1252Line() const;
  // The separator in use once a card was read ('\t', ';', ',', ...).
  char Separator() const;
  // The line that named the columns, or 0.
  int HeaderRow() const;
  // The first card whose reference holds a character that separates the
  // fields of other files (';' in a file read as comma-separated, say).
  struct OtherSeparator {
    int line;
    char character;
    std::string reference;
  };
  std::optional<OtherSeparator> FirstOtherSeparator() const;
  // "a tab", "a comma", "a semicolon", ...
  static std::string SeparatorName(char separator);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// All of a text's cards at once.
ParsedCards ParseCards(std::string_view text, bool csvName);

// The verse's lines for output: trailing blanks of each line dropped, and
// the trailing empty lines.
std::vector<std::string> UsedLines(const pak::ScriptureCard& card);

// TSV that Anki imports as it is, one card a line. A verse that import's
// wrapping made is one paragraph again (its lines joined with a blank);
// other lines are joined with <br>. Only "&", "<", ">" and a quote that
// starts a field are written as entities. Importing it gives back the same
// records.
std::string ExportTsv(const std::vector<pak::ScriptureCard>& cards, std::string_view deck);
// A plain Q:/A: form for reading.
std::string ExportText(const std::vector<pak::ScriptureCard>& cards, std::string_view title);

}  // namespace kestrane::cli
