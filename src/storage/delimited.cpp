#include "storage/delimited.hpp"

namespace kestrane::console {

std::string DelimitedLine(const std::vector<DelimitedField>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    if (fields[i].quoted)
      line += '"' + fields[i].text + '"';
    else
      line += fields[i].text;
  }
  return line + "\r\n";
}

std::string CsvField(const std::string& text) {
  return text.find_first_of(",\"\r\n") == std::string::npos ? text : CsvQuoted(text);
}

std::string CsvQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

}  // namespace kestrane::console
