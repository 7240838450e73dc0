// A passage learnt verse by verse: each verse of a PAK is a card of its own
// (asked reference to verse), scheduled on its own, and asked after the
// verses before it. New verses enter in the passage's order, never before
// the verse they follow has been graded, and a cap on the cards of one
// passage a day spreads a long chapter over days so that no day piles up.
#pragma once

#include <string>
#include <vector>

#include "study/schedule.hpp"

namespace kestrane::study {

// The verses of each passage (a PAK) in record order: its cards asked
// reference to verse, PAK after PAK as given.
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
// included.
std::vector<StudyCard> PlanPassageDay(const std::vector<StudyCard>& order, const Schedule& schedule,
                                      long today, int newLimit, int perDay);

}  // namespace kestrane::study
