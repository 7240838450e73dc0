// The delimited-field line the score log is written in: texts in double
// quotes, numbers bare, separated by commas. (Reading them back is the score
// line's own parser, which never runs past the line it is given.)
#pragma once

#include <string>
#include <vector>

namespace kestrane::console {

struct DelimitedField {
  bool quoted;
  std::string text;
};

std::string DelimitedLine(const std::vector<DelimitedField>& fields);  // ends in CR LF

}  // namespace kestrane::console
