// The header of a file of cards ("#separator:", "#html:", "#columns:",
// "#... column:"), the separator of a file without one, and which fields of
// a record are the reference and the verse.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::cli::cards {

struct Settings {
  char separator = 0;  // 0 until a header or the first card decides it
  bool html = false;
  std::vector<std::string> columns;  // names from #columns:, lower case
  std::vector<int> metaColumns;      // from "#deck column:N" and the like, from 1
};

// A header line (it starts with "#") read into `s`; other "#" lines change nothing.
void ReadHeader(std::string_view line, Settings& s);
// A tab when the line holds one; else whichever of ";" and "," comes first
// (a comma first in a .csv file).
char SniffSeparator(std::string_view firstLine, bool csvName);
// "a tab", "a comma", "a semicolon", ...
std::string SeparatorName(char separator);
// A field that names a column ("Reference", "Verse", "Front", "Back", ...).
bool IsColumnName(std::string_view field);
// The reference and verse of one record, or the reason there are none.
// (Views into `fields`.)
std::optional<std::string> PickFields(const std::vector<std::string>& fields, const Settings& s,
                                      std::string_view& reference, std::string_view& verse);

}  // namespace kestrane::cli::cards
