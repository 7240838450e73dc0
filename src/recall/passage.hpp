// study --passage: the options and the context rows of a passage's verse.
#pragma once

#include <string>
#include <vector>

#include "console/console.hpp"
#include "recall/session.hpp"
#include "study/schedule.hpp"

namespace kestrane::recall {

inline constexpr int MaxContext = 3;  // the rows between the card and the prompt

// --passage, --context N, --per-day N and --weak, from study's words as
// read against StudyOptions, after ReadRecallOptions.
console::Expected<void> ReadPassageOptions(const console::Args& args, RecallOptions& out);

// Rows 15-17 of the study screen, from `row`: the verses before the one
// asked, one a row (its reference, then as much of its text as fits, the
// end kept, as that is what leads into the verse asked); the start of the
// passage when there is none.
void DrawPassageContext(console::Screen& con, const std::vector<const study::StudyCard*>& before,
                        int row = 15);

}  // namespace kestrane::recall
