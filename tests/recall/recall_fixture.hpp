// Real verses laid out as the import lays them out.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cli/card_text.hpp"
#include "pak/card.hpp"
#include "pak/fit_card.hpp"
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
