#include "scores/score_line.hpp"

#include <gtest/gtest.h>

namespace kestrane::scores {
namespace {

std::tm At(int year, int month, int day, int h, int m, int s) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

TEST(ScoreLine, FormatIsByteExact) {
  struct Case {
    std::tm when;
    const char* pak;
    const char* mode;
    long num, score;
    const char* line;
  };
  const Case cases[] = {
      {At(2026, 12, 21, 14, 5, 33), "WORD.PAK", "R--V", 25, 88,
       "\"12-21-2026\",\"14:05:33\",\"WORD\",\"R--V\",25,88\r\n"},
      // Leading zeros everywhere; small letters logged as capitals; 0 and 100 bare.
      {At(2027, 1, 5, 3, 4, 9), "word.pak", "V--R", 7, 100,
       "\"01-05-2027\",\"03:04:09\",\"WORD\",\"V--R\",7,100\r\n"},
      {At(2027, 1, 5, 0, 0, 0), "Psalms", "R--V", 1, 0,
       "\"01-05-2027\",\"00:00:00\",\"PSALMS\",\"R--V\",1,0\r\n"},
      // Only the part before the first dot; letters beyond a-z stay as they are.
      {At(2026, 6, 30, 23, 59, 59), "my.verses.pak", "R--V", 12, 50,
       "\"06-30-2026\",\"23:59:59\",\"MY\",\"R--V\",12,50\r\n"},
      {At(2026, 6, 30, 23, 59, 59), "r\x94mer-1.pak", "R--V", 12, 50,
       "\"06-30-2026\",\"23:59:59\",\"R\x94MER-1\",\"R--V\",12,50\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatScoreLine(c.when, c.pak, c.mode, c.num, c.score), c.line) << c.pak;
}

TEST(ScoreLine, ANameCanNeverBreakTheLine) {
  std::string line = FormatScoreLine(At(2026, 1, 1, 0, 0, 0), "A\"B\r\nC.PAK", "R--V", 1, 1);
  EXPECT_EQ(line, "\"01-01-2026\",\"00:00:00\",\"ABC\",\"R--V\",1,1\r\n");
  ASSERT_TRUE(ParseScoreLine(line.substr(0, line.size() - 1)));
}

TEST(ScoreLine, ReadsBackWhatItWrites) {
  std::string line = FormatScoreLine(At(2026, 12, 21, 14, 5, 33), "a,b.pak", "V--R", 120, 100);
  line.resize(line.size() - 1);  // the reader gets the line without its LF
  auto e = ParseScoreLine(line);
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, (ScoreEntry{"12-21-2026", "14:05:33", "A,B", "V--R", 120, 100}));
}

TEST(ScoreLine, ReadsByTheDelimitedFieldRules) {
  // Blanks around fields, a name stored in small letters, no CR.
  auto e = ParseScoreLine(R"( "12-21-2026" , "14:05:33","word" ,"R--V", 25 ,88 )");
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, (ScoreEntry{"12-21-2026", "14:05:33", "WORD", "R--V", 25, 88}));
  // An over-long name is still an entry; the table cuts it to its column.
  auto longName = ParseScoreLine(R"("12-21-2026","14:05:33","ABCDEFGHIJKLMNOP","R--V",25,88)");
  ASSERT_TRUE(longName);
  EXPECT_EQ(longName->pak, "ABCDEFGHIJKLMNOP");
}

TEST(ScoreLine, DamagedLinesGiveNothing) {
  const char* damaged[] = {
      "",
      "\r",
      "\x1A",
      R"("12-21-2026","14:05:33","WORD","R--V",25,)",    // SCORE cut off
      R"("12-21-2026","14:05:33","WORD","R--V",25)",     // SCORE missing
      R"("12-21-2026","14:05:33","WO)",                  // cut inside a text
      R"("12-21-2026","14:05:33","WORD",25,88)",         // a field missing
      R"("12-21-2026","14:05:33","WORD","R--V",2x,88)",  // NUM not a number
      R"("12-21-2026","14:05:33","WORD","R--V",-3,88)",
      R"("12-21-2026","14:05:33","WORD","R--V","25",88)",
      R"("12-21-2026","14:05:33","WORD","R--V",25,101)",  // SCORE out of range
      R"("12-21-2026","14:05:33","WORD","R--V",25,8 8)",
      R"("12-21-2026","14:05:33","WORD","R--V",100000,88)",  // NUM past its column
      R"("12-21-2026","14:05:33","WORD","R--V",123456789012345678901234,88)",
      R"("12-21-2026","14:05:33","WORD","R--V",25,88,1)",  // one field too many
      R"("12-21","14:05:33","WORD","R--V",25,88)",         // date out of shape
      R"("12-21-2026","14:05","WORD","R--V",25,88)",       // time out of shape
      // A line cut by a crash with the next entry glued on.
      R"("12-21-2026","14:05:33","WO"12-22-2026","09:00:00","WORD","R--V",25,88)",
      R"("12-21-2026","14:05:33","WORD","R--V",25,8"12-22-2026","09:00:00","WORD","R--V",25,88)",
  };
  for (const char* line : damaged) EXPECT_FALSE(ParseScoreLine(line)) << line;
}

}  // namespace
}  // namespace kestrane::scores
