// The delimited-field line the score log is written in: texts in double
// quotes, numbers bare, separated by commas. (Reading them back is the score
// line's own parser, which never runs past the line it is given.) And the
// fields of the CSV the commands write for spreadsheets.
#pragma once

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

}  // namespace kestrane::console
