// What the study screens count: the header after the last grade, and a
// cram session's summary, which records nothing and so promises no day.
#include <gtest/gtest.h>

#include "study_fixture.hpp"

namespace kestrane::study {
namespace {

using testing::StudyBench;
using testing::Wait;
using testkit::NumberedCards;
using testkit::PakOf;
using testkit::TextOf;

TEST(StudyCounts, TheHeaderCountsEveryGradeGivenOnTheLastCardsScreen) {
  StudyBench b;
  b.dir.Write("WORD.PAK", PakOf(NumberedCards(7)));
  std::string header;
  bool missed = false;
  b.respond = [&](Wait w, const console::Screen& s) -> std::string {
    if (w == Wait::Answer) {
      if (!missed) return missed = true, "2";  // the first card comes back
      return "1";
    }
    if (w == Wait::LastCard) header = TextOf(s, 2, 1, 80);
    return "x";
  };
  StudyArgs a;
  a.newLimit = 7;
  SessionSummary sum = b.Study(a);
  EXPECT_EQ(sum.reviewed, 8);
  EXPECT_EQ(sum.fresh, 7);
  EXPECT_EQ(header.substr(0, 40), " DONE = 8    NEW = 7    MISSED = 1      ");
  EXPECT_EQ(header.substr(60, 14), "CARDS LEFT = 0");
}

TEST(StudyCounts, ACramSummaryGivesNoNextDueDay) {
  StudyBench b;
  b.dir.Write("WORD.PAK", PakOf(NumberedCards(3)));
  StudyArgs a;
  a.cram = true;
  SessionSummary sum = b.Study(a);
  EXPECT_TRUE(sum.cram);
  EXPECT_FALSE(b.dir.Exists(ReviewLogName));
  ASSERT_EQ(b.summaries.size(), 1u);
  EXPECT_EQ(TextOf(b.summaries[0], 13, 18, 46), std::string(46, ' '));
  EXPECT_EQ(TextOf(b.summaries[0], 15, 18, 27), "Cram: nothing was recorded.");
  const std::string text = SummaryText(sum, DayNumber(b.hp.now));
  EXPECT_EQ(text.find("Next due"), std::string::npos) << text;
  EXPECT_NE(text.find("Cram: nothing was recorded."), std::string::npos) << text;
  // Not cramming, the same PAK: a day is given.
  SessionSummary studied = b.Study();
  EXPECT_NE(SummaryText(studied, DayNumber(b.hp.now)).find("Next due: "), std::string::npos);
}

}  // namespace
}  // namespace kestrane::study
