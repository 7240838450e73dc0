// Real verses laid out as the import lays them out.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cli/card_text.hpp"
#include "pak/card.hpp"
#include "pak/fit_card.hpp"
#include "pak/record.hpp"
#include "recall/session.hpp"
#include "study/study_fixture.hpp"

namespace kestrane::testkit {

inline pak::ScriptureCard Verse(const std::string& reference, const std::string& utf8) {
  pak::ScriptureCard card;
  auto why = pak::FitCard(reference, utf8, card);
  EXPECT_FALSE(why) << *why;
  return card;
}

inline const char* const Psalm23_1 = "The LORD is my shepherd; I shall not want.";

// A passage of four verses whose second is long: Ps 119:2 holds four lines
// of text (its third row left blank), so it is learnt line by line.
inline std::string PassageWithALongVerse() {
  pak::ScriptureCard longVerse;
  longVerse.reference = pak::Fit("Ps 119:2", pak::ReferenceLength);
  const char* lines[] = {"alpha one of the long verse", "bravo two of the long verse", "",
                         "charlie three of the long verse", "delta four of the long verse"};
  for (std::size_t i = 0; i < std::size(lines); ++i) longVerse.lines[i] = pak::Fit(lines[i], 70);
  return pak::EncodeRecord(Verse("Ps 119:1", "Verse one, short.")) + pak::EncodeRecord(longVerse) +
         pak::EncodeRecord(Verse("Ps 119:3", "Verse three.")) +
         pak::EncodeRecord(Verse("Ps 119:4", "Verse four."));
}

// Runs a recall session on the bench, its model telling the responder which
// screen waits (a typed question is Typing).
inline study::SessionSummary RunOn(study::testing::StudyBench& b, recall::RecallSession& s) {
  using study::testing::Wait;
  return b.Run(s, [&s] {
    const recall::Model& m = s.Recall();
    if (m.study.phase == study::Phase::Question && m.asking.typed) return Wait::Typing;
    return study::testing::WaitOf(m.study);
  });
}

}  // namespace kestrane::testkit
