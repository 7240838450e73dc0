/*
 * Carries out tones, clock reads and idle counts with what a terminal and the system clock offer:
 * a bell, a rounded local time and a wait in milliseconds.
 */
#include "terminal/devices.hpp"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "base/rounding.hpp"

namespace kestrane::terminal {

bool BellSpeaker::EnabledByEnvironment() {
  const char* v = std::getenv("KESTRANE_SOUND");
  return !(v && std::string_view(v) == "off");
}

void BellSpeaker::Tone(double, double ticks) {
  if (enabled_ && ticks >= 1) terminal_.Bell();
}

std::tm LocalTime(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Half a second is added before the calendar split so that rounding up carries: 12:59:59.5
  // becomes 13:00:00.
  auto seconds = floor<std::chrono::seconds>(when + milliseconds{500});
  std::time_t t = system_clock::to_time_t(seconds);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::tm LocalClock::Now() {
  return LocalTime(std::chrono::system_clock::now());
}

std::chrono::milliseconds PauseDuration(int idleCount) {
  // Straight lines between the named counts, the last one carried on.
  struct Point {
    double count, ms;
  };
  static constexpr Point points[] = {{0, 0}, {500, 12}, {15000, 1100}, {18999, 1500}};
  if (idleCount <= 0) return std::chrono::milliseconds{0};
  double n = idleCount;
  std::size_t i = 1;
  while (i + 1 < std::size(points) && n > points[i].count) ++i;
  // Counts above 18999 stay on the last segment and extend its slope. 7750 lies halfway from 500
  // to 15000 and gives 556 ms.
  const Point& a = points[i - 1];
  const Point& b = points[i];
  double ms = a.ms + (n - a.count) * (b.ms - a.ms) / (b.count - a.count);
  return std::chrono::milliseconds{console::RoundToLong(ms)};
}

}  // namespace kestrane::terminal
