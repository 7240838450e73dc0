// A passage learnt verse by verse: each verse of a PAK is a card of its own
// (asked reference to verse), scheduled on its own, and asked after the
// verses before it. New verses enter in the passage's order, never before
// the verse they follow has been graded, and a cap on the cards of one
// passage a day spreads a long chapter over days so that no day piles up.
//
// A long verse, one whose card holds more than LongVerseLines lines of text,
// is learnt line by line: each of its lines is a card of its own, asked after
// the lines (and verses) before it like any verse. A line card goes in the
// log by its verse's reference and its line's number among the lines of
// text: "PS 119:1 — line 2". The dash is no character of code page 437, so
// no PAK's reference can ever be the same; the verse's own card (asked when
// not studied as a passage) keeps its reference and schedule.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study/schedule.hpp"

namespace kestrane::study {

// More lines of text than this make a verse long.
inline constexpr int LongVerseLines = 3;
bool LongVerse(const pak::ScriptureCard& card);  // learnt line by line as a passage

// The reference a line card goes by: `line` counts from 1.
std::string LineCardReference(std::string_view verse, int line);
// The verse's reference of a line card's, or nothing when `reference` is
// not a line card's.
std::optional<std::string_view> LineCardVerse(std::string_view reference);

// The verses of each passage (a PAK) in record order: its cards asked
// reference to verse, PAK after PAK as given; a long verse (its text read)
// as its line cards in their order, each card holding its line alone, in its
// row, under the verse's reference.
std::vector<StudyCard> PassageOrder(const std::vector<StudyCard>& cards);

// The `context` verses of its passage before `card` in `order`, the nearest
// last (fewer at the passage's start).
std::vector<const StudyCard*> ContextOf(const std::vector<StudyCard>& order, const StudyCard& card,
                                        int context);

// A day of passages: per passage its due verses (the most overdue first
// when the cap leaves no room for all), then its new ones in order; each
// passage's share asked in passage order. `newLimit` counts the new cards
// of the day across PAKs (those graded today included); `perDay` (0: no
// cap) the cards of one passage a day, new and reviewed, those graded today
// included. With a cap the whole day is levelled too: it holds the reviews
// the schedule asks a day on average and a share of new verses; due cards
// past that wait, and on a light day cards near the end of a long interval
// are asked early. The plan is the schedule's alone (no clock, no chance),
// so every device replaying one log plans the same day.
std::vector<StudyCard> PlanPassageDay(const std::vector<StudyCard>& order, const Schedule& schedule,
                                      long today, int newLimit, int perDay);

}  // namespace kestrane::study
