#include "study/missed_words.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

#include "console/delimited.hpp"

namespace kestrane::study {

namespace {

// A quoted field at `i` (its quotes undoubled), then past it.
bool Quoted(std::string_view line, std::size_t& i, std::string& out) {
  if (i >= line.size() || line[i] != '"') return false;
  out.clear();
  for (++i; i < line.size(); ++i) {
    if (line[i] != '"') {
      out += line[i];
    } else if (i + 1 < line.size() && line[i + 1] == '"') {
      out += '"';
      ++i;
    } else {
      ++i;
      return true;
    }
  }
  return false;
}

bool Number(std::string_view line, std::size_t& i, int& out) {
  std::size_t from = i;
  long v = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i - from < 6)
    v = v * 10 + (line[i++] - '0');
  out = static_cast<int>(v);
  return i > from && (i == line.size() || line[i] == ',');
}

bool Comma(std::string_view line, std::size_t& i) {
  if (i >= line.size() || line[i] != ',') return false;
  ++i;
  return true;
}

bool Digits(const std::string& s, std::size_t from, std::size_t n, int& out) {
  out = 0;
  for (std::size_t k = from; k < from + n; ++k) {
    if (k >= s.size() || s[k] < '0' || s[k] > '9') return false;
    out = out * 10 + (s[k] - '0');
  }
  return true;
}

using Key = std::tuple<long, long, std::string, std::string, Way>;

}  // namespace

std::string FormatWordsLine(const WordsLine& line) {
  char date[32], time[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", line.when.tm_year + 1900, line.when.tm_mon + 1,
                line.when.tm_mday);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", line.when.tm_hour, line.when.tm_min,
                line.when.tm_sec);
  std::string out = console::CsvQuoted(date) + "," + console::CsvQuoted(time) + "," +
                    console::CsvQuoted(line.pak) + "," + console::CsvQuoted(line.reference) + "," +
                    console::CsvQuoted(WayText(line.way)) + ",\"words\"";
  for (const auto& w : line.missed)
    out += "," + std::to_string(std::max(w.index, 0)) + "," + console::CsvQuoted(w.text);
  return out + "\r\n";
}

std::optional<WordsLine> ParseWordsLine(std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  WordsLine line;
  std::size_t i = 0;
  std::string date, time, way, kind;
  int y, mo, d, h, mi, s;
  if (!Quoted(text, i, date) || !Comma(text, i) || !Quoted(text, i, time) || !Comma(text, i) ||
      !Quoted(text, i, line.pak) || !Comma(text, i) || !Quoted(text, i, line.reference) ||
      !Comma(text, i) || !Quoted(text, i, way) || !Comma(text, i) || !Quoted(text, i, kind) ||
      kind != "words")
    return std::nullopt;
  if (date.size() != 10 || date[4] != '-' || date[7] != '-' || !Digits(date, 0, 4, y) ||
      !Digits(date, 5, 2, mo) || !Digits(date, 8, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31)
    return std::nullopt;
  if (time.size() != 8 || time[2] != ':' || time[5] != ':' || !Digits(time, 0, 2, h) ||
      !Digits(time, 3, 2, mi) || !Digits(time, 6, 2, s) || h > 23 || mi > 59 || s > 60)
    return std::nullopt;
  if (line.pak.empty() || (way != "R--V" && way != "V--R")) return std::nullopt;
  line.way = way == "R--V" ? Way::ReferenceToVerse : Way::VerseToReference;
  line.when = DateOfDay(DayNumber(y, mo, d));
  line.when.tm_hour = h;
  line.when.tm_min = mi;
  line.when.tm_sec = s;
  while (i < text.size()) {
    MissedWord w;
    if (!Comma(text, i) || !Number(text, i, w.index) || !Comma(text, i) || !Quoted(text, i, w.text))
      return std::nullopt;
    line.missed.push_back(std::move(w));
  }
  return line;
}

bool IsWordsLine(std::string_view line) {
  // The sixth field is "words": after five quoted fields.
  std::size_t at = 0;
  for (int field = 0; field < 5; ++field) {
    at = line.find("\",\"", at);
    if (at == std::string_view::npos) return false;
    at += 2;
  }
  return line.substr(at).starts_with("\"words\"") && ParseWordsLine(line).has_value();
}

void CardSlips::Add(const std::vector<MissedWord>& missed, long day, long second) {
  for (auto& w : words)
    if (std::find(missed.begin(), missed.end(), w.word) == missed.end()) ++w.rightSince;
  for (const auto& m : missed) {
    auto it =
        std::find_if(words.begin(), words.end(), [&](const WordSlip& w) { return w.word == m; });
    if (it == words.end()) {
      it = words.insert(
          std::upper_bound(words.begin(), words.end(), m.index,
                           [](int index, const WordSlip& w) { return index < w.word.index; }),
          WordSlip{m, 0, 0, 0});
    }
    ++it->misses;
    it->lastMissed = day;
    it->rightSince = 0;
  }
  if (!missed.empty()) lastSlip = std::max(lastSlip, day * 86400 + second);
}

bool CardSlips::Weak() const {
  return std::any_of(words.begin(), words.end(), [](const WordSlip& w) { return w.Weak(); });
}

std::map<std::pair<std::string, std::string>, CardSlips> ReadSlips(const std::string& path) {
  std::set<Key> grades;
  std::vector<std::pair<Key, std::vector<MissedWord>>> typed;
  ForEachLogLine(path, [&](std::string_view text) {
    if (auto g = ParseReviewLine(text)) {
      grades.insert({DayNumber(g->when),
                     g->when.tm_hour * 3600L + g->when.tm_min * 60L + g->when.tm_sec, g->pak,
                     g->reference, g->way});
    } else if (auto w = ParseWordsLine(text)) {
      typed.push_back(
          {{DayNumber(w->when), w->when.tm_hour * 3600L + w->when.tm_min * 60L + w->when.tm_sec,
            w->pak, w->reference, w->way},
           w->missed});
    }
  });
  // By time, the log's order among lines of one second.
  std::stable_sort(typed.begin(), typed.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(a.first), std::get<1>(a.first)) <
           std::tie(std::get<0>(b.first), std::get<1>(b.first));
  });
  std::map<std::pair<std::string, std::string>, CardSlips> out;
  for (const auto& [key, missed] : typed) {
    if (!grades.count(key)) continue;
    auto& [day, second, pak, reference, way] = key;
    CardSlips& c = out[{pak, reference}];
    c.pak = pak;
    c.reference = reference;
    c.Add(missed, day, second);
  }
  return out;
}

}  // namespace kestrane::study
