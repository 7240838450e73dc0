// Every card's schedule, as replaying REVIEW.DAT gives it, and the plan of a
// day's study drawn from it.
//
// A card is one PAK's reference asked one way: "WORD.PAK", "JOHN 3:16",
// R--V. Each is scheduled on its own by the FSRS scheduler. The two ways of
// one verse are never due on the same day: when a grade would make a card
// due on the day its sibling is due, it is due a day later. Replaying the log
// applies the same rule, so the schedule is always what the log gives.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pak/cards.hpp"
#include "study/fsrs.hpp"
#include "study/replay.hpp"
#include "study/review_log.hpp"

namespace kestrane::study {

struct CardState {
  fsrs::Memory memory;
  long firstDay = 0;  // the day of its first grade
  long lastDay = 0;   // the day of its last grade
  long dueDay = 0;
  int reviews = 0;
  int lapses = 0;  // grades of Again
};

// A quick hash of a short key, eight bytes at a time.
std::size_t HashKey(std::string_view key);

// A verse by its PAK and reference, viewed in cards that outlive the view,
// and its hash: for sets of verses that copy no string.
using VerseView = std::pair<std::string_view, std::string_view>;
struct VerseViewHash {
  std::size_t operator()(const VerseView& v) const {
    return HashKey(v.first) ^ (HashKey(v.second) * 0x9E3779B97F4A7C15ull);
  }
};

class Schedule {
 public:
  explicit Schedule(fsrs::Parameters p = {}) : model_(p) {}

  const fsrs::Parameters& Parameters() const { return model_.parameters(); }

  // One grade, as the log records it, on calendar day `day`.
  void Apply(std::string_view pak, std::string_view reference, Way way, long day, fsrs::Grade g);
  void Apply(const ReviewLine& line) {
    Apply(line.pak, line.reference, line.way, DayNumber(line.when), line.grade);
  }

  // The card's state; nullptr for a card never graded.
  const CardState* Find(std::string_view pak, std::string_view reference, Way way) const;
  // Both ways' states of one verse, found at once (index 0 R--V, 1 V--R).
  std::array<const CardState*, 2> FindWays(std::string_view pak, std::string_view reference) const;

  // What each grade (index grade - 1) would give the card if graded on
  // `day`: the memory and the days until due, the sibling rule applied.
  std::array<fsrs::Outcome, 4> Preview(std::string_view pak, std::string_view reference, Way way,
                                       long day) const;

  // Cards whose first grade was on `day` (every PAK).
  int NewOn(long day) const;
  std::size_t CardCount() const { return cardCount_; }

  // Takes in the cards of a schedule replayed from other verses' lines.
  void Merge(Schedule&& other);

  // Both ways of one verse, found together.
  struct Verse {
    CardState way[2];
    bool graded[2] = {false, false};
  };
  // For replaying many grades of one verse without looking it up each time:
  // its slot (made when missing; it stays put while the schedule lives) and
  // a grade applied to it.
  Verse& VerseOf(std::string_view pak, std::string_view reference);
  void Apply(Verse& v, Way way, long day, fsrs::Grade g);

 private:
  friend class SnapshotCodec;  // snapshot.cpp writes and reads the fields below
  const std::string& Key(std::string_view pak, std::string_view reference) const;
  const Verse* FindVerse(std::string_view pak, std::string_view reference) const;
  fsrs::Outcome Next(const Verse* v, int way, long day, fsrs::Grade g) const;

  struct KeyHash {
    std::size_t operator()(const std::string& key) const { return HashKey(key); }
  };
  fsrs::Model model_;
  std::unordered_map<std::string, Verse, KeyHash> verses_;
  std::size_t cardCount_ = 0;
  std::map<long, int> firstGrades_;  // day -> cards first graded then
  mutable std::string key_;          // scratch, so a lookup makes no string
};

// The cards of a PAK as study asks them (pak/cards.hpp).
using pak::AppendCardsOfPak;
using pak::CardsOfPak;
using pak::PakKey;
using pak::StudyCard;

// What a day's study asks, in order.
struct DayPlan {
  std::vector<StudyCard> due;    // due cards, most overdue first
  std::vector<StudyCard> fresh;  // new cards, within the day's limit
  std::size_t newAvailable = 0;  // cards never graded (either way held back or not)
  std::optional<long> nextDue;   // the first day after `today` a card falls due
};

// `newLimit` counts the new cards of the whole day across PAKs, those
// already graded today included. A card whose sibling was graded today, or
// is asked today, waits for another day.
DayPlan PlanDay(const std::vector<StudyCard>& cards, const Schedule& schedule, long today,
                int newLimit);

// The same plan as indices into `cards`, with each card's state (nullptr:
// never graded), for counting without copying cards.
struct DayPlanIndex {
  std::vector<std::size_t> due, fresh;
  std::size_t newAvailable = 0;
  std::optional<long> nextDue;
  std::vector<const CardState*> states;
};
DayPlanIndex PlanDayIndex(const std::vector<StudyCard>& cards, const Schedule& schedule, long today,
                          int newLimit);
DayPlanIndex PlanDayIndex(const std::vector<pak::CardKey>& cards, const Schedule& schedule,
                          long today, int newLimit);

}  // namespace kestrane::study
