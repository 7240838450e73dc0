#include <gtest/gtest.h>

#include "terminal/devices.hpp"

namespace kestrane::terminal {
namespace {

using namespace std::chrono_literals;

TEST(PauseDuration, NamedPausesTakeTheirTimes) {
  struct Case {
    int idleCount;
    std::chrono::milliseconds low, high;
  };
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
  for (int n = 0; n < 40000; n += 97) EXPECT_LE(PauseDuration(n), PauseDuration(n + 97)) << n;
}

}  // namespace
}  // namespace kestrane::terminal
