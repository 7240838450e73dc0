// Real verses laid out as the import lays them out.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cli/card_text.hpp"
#include "pak/card.hpp"
#include "pak/fit_card.hpp"

namespace kestrane::testkit {

inline pak::ScriptureCard Verse(const std::string& reference, const std::string& utf8) {
  pak::ScriptureCard card;
  auto why = pak::FitCard(reference, utf8, card);
  EXPECT_FALSE(why) << *why;
  return card;
}

inline const char* const Psalm23_1 = "The LORD is my shepherd; I shall not want.";

}  // namespace kestrane::testkit
