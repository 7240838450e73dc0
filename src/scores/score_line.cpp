#include "scores/score_line.hpp"

#include <cstdio>
#include <vector>

#include "base/cp437.hpp"
#include "storage/delimited.hpp"

namespace kestrane::scores {

namespace {

std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// The fields of one line by the delimited-field rules: leading blanks
// skipped, a quoted field up to its closing quote, any other up to the next
// comma. Nothing here can run past the line it was given.
struct Field {
  bool quoted;
  std::string text;
};

std::optional<std::vector<Field>> SplitFields(std::string_view line) {
  std::vector<Field> fields;
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    while (i < n && line[i] == ' ') ++i;
    Field f{false, {}};
    if (i < n && line[i] == '"') {
      f.quoted = true;
      auto quoted = console::ReadQuoted(line, i);
      // Cut inside a text, or a quote inside one (the log never writes one).
      if (!quoted || quoted->doubledQuotes) return std::nullopt;
      f.text = std::string(quoted->text);
      while (i < n && line[i] == ' ') ++i;
      if (i < n && line[i] != ',') return std::nullopt;  // text glued to more text
    } else {
      std::size_t comma = line.find(',', i);
      std::size_t end = comma == std::string_view::npos ? n : comma;
      f.text = std::string(line.substr(i, end - i));
      while (!f.text.empty() && f.text.back() == ' ') f.text.pop_back();
      i = end;
    }
    fields.push_back(std::move(f));
    if (fields.size() > 6) return std::nullopt;
    if (i >= n) break;
    ++i;  // the comma
  }
  return fields;
}

bool Shaped(std::string_view text, std::string_view shape) {
  // shape: '9' a digit, anything else itself.
  if (text.size() != shape.size()) return false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (shape[k] == '9' ? (text[k] < '0' || text[k] > '9') : text[k] != shape[k]) return false;
  }
  return true;
}

// A plain decimal number of at most `maxDigits` digits.
std::optional<long> PlainNumber(const Field& f, std::size_t maxDigits) {
  if (f.quoted || f.text.empty() || f.text.size() > maxDigits) return std::nullopt;
  long v = 0;
  for (char c : f.text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

std::string PakNameOf(std::string_view pakFileName) {
  std::string_view base = pakFileName.substr(0, pakFileName.find('.'));
  std::string out;
  for (char c : base) {
    // A quote or a control character would break the line; file names
    // never hold them, and the codec makes sure of it.
    if (c == '"' || static_cast<unsigned char>(c) < 32) continue;
    out += console::UpperCase(c);
  }
  return out;
}

std::string FormatScoreLine(const std::tm& when, std::string_view pakFileName,
                            std::string_view mode, long num, long score) {
  char year[16];
  std::snprintf(year, sizeof year, "%04d", when.tm_year + 1900);
  std::string date = TwoDigits(when.tm_mon + 1) + '-' + TwoDigits(when.tm_mday) + '-' + year;
  std::string time =
      TwoDigits(when.tm_hour) + ':' + TwoDigits(when.tm_min) + ':' + TwoDigits(when.tm_sec);
  return console::DelimitedLine({{true, date},
                                 {true, time},
                                 {true, PakNameOf(pakFileName)},
                                 {true, std::string(mode)},
                                 {false, std::to_string(num)},
                                 {false, std::to_string(score)}});
}

std::optional<ScoreEntry> ParseScoreLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  auto fields = SplitFields(line);
  if (!fields || fields->size() != 6) return std::nullopt;
  const auto& f = *fields;
  if (!Shaped(f[0].text, "99-99-9999") || !Shaped(f[1].text, "99:99:99")) return std::nullopt;
  // The four texts are written in quotes; one that is not has lost them.
  for (int k = 0; k < 4; ++k)
    if (!f[k].quoted) return std::nullopt;
  // NUM is a PAK's record count: the table has room for five digits.
  auto num = PlainNumber(f[4], 5);
  auto score = PlainNumber(f[5], 3);
  if (!num || !score || *score > 100) return std::nullopt;
  ScoreEntry e;
  e.date = f[0].text;
  e.time = f[1].text;
  for (char c : f[2].text) e.pak += console::UpperCase(c);
  e.mode = f[3].text;
  e.num = *num;
  e.score = *score;
  return e;
}

}  // namespace kestrane::scores
