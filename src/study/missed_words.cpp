#include "study/missed_words.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

#include "storage/delimited.hpp"
#include "study/history.hpp"

namespace kestrane::study {

namespace {

// A quoted field at `i` (its quotes undoubled), then past it.
bool Quoted(std::string_view line, std::size_t& i, std::string& out) {
  auto quoted = console::ReadQuoted(line, i);
  if (!quoted) return false;
  out = quoted->doubledQuotes ? console::Undoubled(quoted->text) : std::string(quoted->text);
  return true;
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

using Key = std::tuple<long, long, std::string, std::string, Way>;

// How a grade's line of seven fields ends after its first five (a grade of
// Good in 0 seconds), for reading those five with the grade's own parser.
constexpr std::string_view kGradeEnd = ",\"good\",0";

}  // namespace

std::string FormatWordsLine(const WordsLine& line) {
  // The grade's first five fields as its line has them, so that a grade
  // line with more fields after them changes nothing.
  std::string out = GradeLineHead(line.when, line.pak, line.reference, line.way) + ",\"words\"";
  for (const auto& w : line.missed)
    out += "," + std::to_string(std::max(w.index, 0)) + "," + console::CsvQuoted(w.text);
  return out + "\r\n";
}

std::optional<WordsLine> ParseWordsLine(std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // Past the grade's five fields, the kind.
  std::size_t i = 0;
  std::string field;
  for (int k = 0; k < 5; ++k)
    if ((k && !Comma(text, i)) || !Quoted(text, i, field)) return std::nullopt;
  const std::size_t gradeFields = i;
  if (!Comma(text, i) || !Quoted(text, i, field) || field != "words") return std::nullopt;
  // The five fields read as a grade's, so both kinds are held to one shape.
  auto g = ParseReviewLine(std::string(text.substr(0, gradeFields)) + std::string(kGradeEnd));
  if (!g) return std::nullopt;
  WordsLine line{g->when, g->pak, g->reference, g->way, {}};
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
    if (auto g = history::ParseGradeLine(text)) {  // either form, stamped or not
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
