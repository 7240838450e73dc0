// The score-log line reader: any line parses or is refused without harm, and
// what it accepts writes back as the same entry (its name made safe).
#include <ctime>
#include <string_view>

#include "fuzz.hpp"
#include "scores/score_line.hpp"

using namespace kestrane;

KESTRANE_FUZZ_TARGET(score_line) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto entry = scores::ParseScoreLine(line);
  if (!entry) return;
  FUZZ_CHECK(entry->date.size() == 10 && entry->time.size() == 8);
  FUZZ_CHECK(entry->score >= 0 && entry->score <= 100 && entry->num >= 0);
  std::tm when{};
  when.tm_mon = std::stoi(entry->date.substr(0, 2)) - 1;
  when.tm_mday = std::stoi(entry->date.substr(3, 2));
  when.tm_year = std::stoi(entry->date.substr(6, 4)) - 1900;
  when.tm_hour = std::stoi(entry->time.substr(0, 2));
  when.tm_min = std::stoi(entry->time.substr(3, 2));
  when.tm_sec = std::stoi(entry->time.substr(6, 2));
  std::string again =
      scores::FormatScoreLine(when, entry->pak, entry->mode, entry->num, entry->score);
  auto back = scores::ParseScoreLine(std::string_view(again).substr(0, again.size() - 2));
  // The writer keeps quotes and control characters out of a name.
  scores::ScoreEntry expected = *entry;
  expected.pak = scores::PakNameOf(entry->pak);
  FUZZ_CHECK(back && *back == expected);
}
