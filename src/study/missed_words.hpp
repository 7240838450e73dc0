// The words missed in typed recall, kept in REVIEW.DAT: after a grade of a
// card typed reference to verse, a line of its own kind with the words
// typing missed (or asked for), none when every word was typed right:
//   "2026-12-24","09:15:02","WORD.PAK","JOHN 3:16","R--V","words",4,"world",9,"begotten"
// The first five fields are those of its grade (date, time, PAK, reference,
// way), which ties it to the grade: a words line without its grade (taken
// back, or cut off) counts for nothing. Then "words", and for each word its
// place in the verse (from 0, in reading order) and the word as on the card
// (UTF-8). A grade line's parser refuses it (no grade is called "words"),
// so a program that knows only grades passes it by; it merges with the rest
// of the log as any line does.
#pragma once

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "study/review_log.hpp"

namespace kestrane::study {

struct MissedWord {
  int index = 0;     // its place among the verse's words
  std::string text;  // UTF-8, as on the card
  bool operator==(const MissedWord&) const = default;
};

struct WordsLine {
  std::tm when{};  // the grade's
  std::string pak, reference;
  Way way = Way::ReferenceToVerse;
  std::vector<MissedWord> missed;
};

// The line (CR LF included), and the line read back: nothing for any other
// line, a grade's among them.
std::string FormatWordsLine(const WordsLine& line);
std::optional<WordsLine> ParseWordsLine(std::string_view line);
// Quick test for the replay, which counts lines it cannot read as damaged.
bool IsWordsLine(std::string_view line);

// One word of a card as the history has it.
struct WordSlip {
  MissedWord word;
  int misses = 0;
  long lastMissed = 0;  // DayNumber
  int rightSince = 0;   // typed right since its last miss
  // Weak until it has been typed right twice in a row after a miss.
  bool Weak() const { return misses > 0 && rightSince < 2; }
};
struct CardSlips {
  std::string pak, reference;
  long lastSlip = 0;            // seconds since 1970 of its latest miss, by its local date and time
  std::vector<WordSlip> words;  // every word ever missed, in the verse's order
  // One more typing of the card: the words missed then (the others right).
  void Add(const std::vector<MissedWord>& missed, long day, long second);
  bool Weak() const;
};

// Every card's slips from the log at `path` (a missing log has none): the
// words lines tied to a grade in the log, in the order of their times.
std::map<std::pair<std::string, std::string>, CardSlips> ReadSlips(const std::string& path);

}  // namespace kestrane::study
