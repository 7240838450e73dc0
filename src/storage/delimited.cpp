/*
 * Turns texts into quoted or bare fields and reads quoted ones back. ReadQuoted hands out a view
 * into the caller's text, doubling left in, so nothing is copied until Undoubled builds the
 * cleaned text.
 */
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

std::optional<QuotedText> ReadQuoted(std::string_view text, std::size_t& i) {
  const std::size_t n = text.size();
  if (i >= n || text[i] != '"') return std::nullopt;
  const std::size_t start = i + 1;
  bool doubled = false;
  // Fields are short: a plain loop, not a search call per quote.
  for (std::size_t k = start; k < n; ++k) {
    if (text[k] != '"') continue;
    // A quote followed by another is content, so both are stepped over. In "a""b" the pair at 2
    // and 3 is skipped, the quote at 5 closes the field and i becomes 6.
    if (k + 1 < n && text[k + 1] == '"') {
      doubled = true;
      ++k;
      continue;
    }
    i = k + 1;
    return QuotedText{text.substr(start, k - start), doubled};
  }
  return std::nullopt;
}

std::string Undoubled(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // Skips the second quote of a pair; this relies on quotes coming in pairs, as ReadQuoted
    // leaves them.
    if (text[i] == '"') ++i;
  }
  return out;
}

}  // namespace kestrane::console
