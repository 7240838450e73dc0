// The delimited-field line the score log is written in: texts in double
// quotes, numbers bare, separated by commas; the fields of the CSV the
// commands write for spreadsheets; and the one reader of a quoted field that
// the logs' parsers and the card reader share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::console {

struct DelimitedField {
  bool quoted;
  std::string text;
};

std::string DelimitedLine(const std::vector<DelimitedField>& fields);  // ends in CR LF

// A CSV field: the text as it is, or in double quotes (a quote inside
// doubled) when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text);
// The text always in quotes, its quotes doubled.
std::string CsvQuoted(std::string_view text);

// A quoted field as it stands in the text: its quotes still doubled.
struct QuotedText {
  std::string_view text;  // between the opening and the closing quote
  bool doubledQuotes;     // it holds a "" (Undoubled makes it one quote)
};
// The quoted field whose opening quote is at `i`; `i` is then past its
// closing quote. Nothing (and `i` unmoved) when there is no quote at `i` or
// the field is not closed within `text`. Never reads past `text`.
std::optional<QuotedText> ReadQuoted(std::string_view text, std::size_t& i);
// The text with each doubled quote made one.
std::string Undoubled(std::string_view text);

}  // namespace kestrane::console
