/*
 * Checks two time conversions by direct calls: idle counts to pause lengths, held to ranges and to
 * an order, and clock times to local calendar time in whole seconds.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "terminal/devices.hpp"

namespace kestrane::terminal {
namespace {

using namespace std::chrono_literals;

TEST(PauseDuration, NamedPausesTakeTheirTimes) {
  struct Case {
    int idleCount;
    std::chrono::milliseconds low, high;
  };
  // Both bounds are inclusive, so a zero or negative count must give exactly no pause.
  const Case cases[] = {
      {18999, 1400ms, 1600ms}, {15000, 1050ms, 1200ms}, {500, 10ms, 15ms},
      {0, 0ms, 0ms},           {-5, 0ms, 0ms},
  };
  for (const auto& c : cases) {
    auto d = PauseDuration(c.idleCount);
    EXPECT_GE(d, c.low) << c.idleCount;
    EXPECT_LE(d, c.high) << c.idleCount;
  }
}

TEST(PauseDuration, LongerCountsNeverPauseLess) {
  // Each right-hand count is the next left-hand one, so the comparisons chain from 0 past 40000.
  for (int n = 0; n < 40000; n += 97) EXPECT_LE(PauseDuration(n), PauseDuration(n + 97)) << n;
}

TEST(LocalTime, RoundsToTheNearestSecond) {
  // The last second of a day: rounding up carries into the next day.
  std::tm evening{};
  evening.tm_year = 2026 - 1900, evening.tm_mon = 11, evening.tm_mday = 21;
  // With -1, mktime itself works out whether summer time applies.
  evening.tm_hour = 23, evening.tm_min = 59, evening.tm_sec = 59, evening.tm_isdst = -1;
  std::time_t t = std::mktime(&evening);
  auto at = std::chrono::system_clock::from_time_t(t);
  struct Case {
    std::chrono::milliseconds after;
    std::time_t expected;
  };
  for (auto [after, expected] :
       {Case{0ms, t}, Case{499ms, t}, Case{500ms, t + 1}, Case{999ms, t + 1}}) {
    std::tm got = LocalTime(at + after);
    EXPECT_EQ(std::mktime(&got), expected) << after.count();
  }
  // 23:59:59.7 becomes 00:00:00 on the 22nd: the carry must reach the day, not stop at second 60.
  std::tm next = LocalTime(at + 700ms);
  EXPECT_EQ(next.tm_mday, 22);
  EXPECT_EQ(next.tm_hour, 0);
  EXPECT_EQ(next.tm_sec, 0);
}

}  // namespace
}  // namespace kestrane::terminal
