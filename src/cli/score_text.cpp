#include "cli/score_text.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "console/cp437.hpp"

namespace kestrane::cli {

namespace {

// The longest name a drill can log: what its 12-position name field holds.
constexpr std::size_t MaxPakName = 12;

// Splits one line into its fields; nullopt when the quoting is broken.
std::optional<std::vector<std::string>> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::string field;
    if (i < line.size() && line[i] == '"') {
      std::size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return std::nullopt;  // cut short
      field = line.substr(i + 1, close - i - 1);
      i = close + 1;
      while (i < line.size() && line[i] == ' ') ++i;
      if (i < line.size() && line[i] != ',') return std::nullopt;
    } else {
      std::size_t comma = line.find(',', i);
      field = line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i);
      while (!field.empty() && field.back() == ' ') field.pop_back();
      i = comma == std::string_view::npos ? line.size() : comma;
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) return fields;
    ++i;  // the comma
  }
}

// Digits at the given places of `text`, as a number; nullopt unless every
// one of them is a digit.
std::optional<long> Digits(std::string_view text) {
  if (text.empty() || text.size() > 7) return std::nullopt;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

bool ReadDate(std::string_view d, LoggedScore& e) {
  if (d.size() != 10 || d[2] != '-' || d[5] != '-') return false;
  auto m = Digits(d.substr(0, 2)), day = Digits(d.substr(3, 2)), y = Digits(d.substr(6, 4));
  if (!m || !day || !y || *m < 1 || *m > 12 || *day < 1 || *day > 31) return false;
  e.month = static_cast<int>(*m);
  e.day = static_cast<int>(*day);
  e.year = static_cast<int>(*y);
  return true;
}

bool ReadTime(std::string_view t, LoggedScore& e) {
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return false;
  auto h = Digits(t.substr(0, 2)), m = Digits(t.substr(3, 2)), s = Digits(t.substr(6, 2));
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59) return false;
  e.hour = static_cast<int>(*h);
  e.minute = static_cast<int>(*m);
  e.second = static_cast<int>(*s);
  return true;
}

std::optional<LoggedScore> ReadLine(std::string_view line) {
  auto fields = SplitFields(line);
  if (!fields || fields->size() != 6) return std::nullopt;
  const auto& f = *fields;
  LoggedScore e;
  if (!ReadDate(f[0], e) || !ReadTime(f[1], e)) return std::nullopt;
  if (f[2].empty() || f[2].size() > MaxPakName) return std::nullopt;
  for (unsigned char c : f[2])
    if (c < 32 || c == 127) return std::nullopt;
  e.pak = f[2];
  if (f[3] != "R--V" && f[3] != "V--R") return std::nullopt;
  e.mode = f[3];
  auto num = Digits(f[4]);
  auto score = Digits(f[5]);
  if (!num || !score || *score > 100) return std::nullopt;
  e.num = *num;
  e.score = static_cast<int>(*score);
  return e;
}

std::string Pad(std::string_view cp437, std::size_t width) {
  std::string out = console::Cp437ToUtf8(cp437);
  if (cp437.size() < width) out.append(width - cp437.size(), ' ');
  return out;
}

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string UpperName(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

void TrimLine(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

std::string CsvField(const std::string& utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

}  // namespace

std::string LoggedScore::IsoDate() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year % 10000, month % 100, day % 100);
  return buf;
}

std::string LoggedScore::Time() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour % 100, minute % 100, second % 100);
  return buf;
}

ScoreLog ReadScoreLog(std::string_view bytes) {
  ScoreLog log;
  int number = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    std::string_view line =
        bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? bytes.size() : end + 1;
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == 0x1A)) line.remove_suffix(1);
    if (line.find_first_not_of(" \x1A") == std::string_view::npos) continue;
    if (auto e = ReadLine(line))
      log.entries.push_back(std::move(*e));
    else
      log.damagedLines.push_back(number);
  }
  return log;
}

std::string ScoreTable(const ScoreLog& log) {
  std::size_t nameWidth = 8;
  for (const auto& e : log.entries) nameWidth = std::max(nameWidth, e.pak.size());
  std::string out =
      "DATE        TIME      " + Pad("BIBLEPAK", nameWidth) + "  MODE    NUM  SCORE\n";
  out += "==========  ========  " + std::string(nameWidth, '=') + "  ====  =====  =====\n";
  for (const auto& e : log.entries) {
    out += e.IsoDate() + "  " + e.Time() + "  " + Pad(UpperName(e.pak), nameWidth) + "  " + e.mode +
           "  " + RightAligned(std::to_string(e.num), 5) + "  " +
           RightAligned(std::to_string(e.score) + "%", 5) + "\n";
  }
  return out;
}

std::string ScoreCsv(const ScoreLog& log) {
  std::string out = "date,time,pak,mode,num,score\n";
  for (const auto& e : log.entries)
    out += e.IsoDate() + "," + e.Time() + "," + CsvField(console::Cp437ToUtf8(UpperName(e.pak))) +
           "," + e.mode + "," + std::to_string(e.num) + "," + std::to_string(e.score) + "\n";
  return out;
}

std::string ScoreChart(const ScoreLog& log) {
  // The PAKs in the order they were first drilled.
  std::vector<std::string> paks;
  for (const auto& e : log.entries) {
    std::string name = UpperName(e.pak);
    if (std::find(paks.begin(), paks.end(), name) == paks.end()) paks.push_back(name);
  }
  static const char* const kBlocks[] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
  std::string out;
  for (const auto& name : paks) {
    std::vector<const LoggedScore*> drills;
    for (const auto& e : log.entries)
      if (UpperName(e.pak) == name) drills.push_back(&e);
    int best = 0;
    for (auto* d : drills) best = std::max(best, d->score);
    if (!out.empty()) out += '\n';
    out += console::Cp437ToUtf8(name) + ": " + std::to_string(drills.size()) +
           (drills.size() == 1 ? " drill" : " drills") + ", " + drills.front()->IsoDate() + " to " +
           drills.back()->IsoDate() + "; last " + std::to_string(drills.back()->score) +
           "%, best " + std::to_string(best) + "%";
    if (drills.size() > static_cast<std::size_t>(ChartWidth)) {
      out += " (the latest " + std::to_string(ChartWidth) + " shown)";
      drills.erase(drills.begin(), drills.end() - ChartWidth);
    }
    out += '\n';
    for (int row = ChartHeight; row >= 1; --row) {
      std::string line = row % 2 == 0
                             ? RightAligned(std::to_string(row * 100 / ChartHeight) + "%", 4)
                             : std::string(4, ' ');
      line += " │";
      for (auto* d : drills) {
        // Eighths of a row: the whole column is ChartHeight * 8 of them.
        int eighths = (d->score * ChartHeight * 8 + 50) / 100;
        line += kBlocks[std::clamp(eighths - 8 * (row - 1), 0, 8)];
      }
      TrimLine(line);
      out += line + '\n';
    }
    out += "  0% └";
    for (std::size_t i = 0; i < drills.size(); ++i) out += "─";
    out += "\n      ";
    for (auto* d : drills) out += d->mode == "R--V" ? 'R' : 'V';
    out += '\n';
  }
  if (!paks.empty()) out += "\nR: reference to verse, V: verse to reference\n";
  return out;
}

}  // namespace kestrane::cli
