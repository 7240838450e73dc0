// The real speaker, clock, pauses and random numbers.
#pragma once

#include <chrono>
#include <random>

#include "console/platform.hpp"
#include "terminal/ncurses_terminal.hpp"

namespace kestrane::terminal {

// A terminal has one sound, the bell: it stands for every tone of a clock
// tick or more; the shorter key clicks stay silent. KESTRANE_SOUND=off
// silences the bell too. A tone never holds the program up.
class BellSpeaker : public console::Speaker {
 public:
  BellSpeaker(console::FrontEnd& terminal, bool enabled) : terminal_(terminal), enabled_(enabled) {}
  static bool EnabledByEnvironment();
  void Tone(double frequency, double ticks) override;

 private:
  console::FrontEnd& terminal_;
  bool enabled_;
};

// Local date and time of `when`, rounded to the nearest second: the time a
// score line records is the nearest one, not the second already begun.
std::tm LocalTime(std::chrono::system_clock::time_point when);

class LocalClock : public console::Clock {
 public:
  std::tm Now() override;
};

// How long an idle count lasts: the program's named pauses take the times
// they were made for (18999 about 1.5 s, 15000 about 1.1 s, 500 a short
// frame delay) and other counts fall in between, keeping their order.
std::chrono::milliseconds PauseDuration(int idleCount);

class SleepingPauser : public console::Pauser {
 public:
  explicit SleepingPauser(console::FrontEnd& terminal) : terminal_(terminal) {}
  void Pause(int idleCount) override { terminal_.Sleep(PauseDuration(idleCount)); }

 private:
  console::FrontEnd& terminal_;
};

class MersenneRandom : public console::RandomSource {
 public:
  void Seed(unsigned seed) override { engine_.seed(seed); }
  double Next() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

 private:
  std::mt19937 engine_{std::random_device{}()};
};

}  // namespace kestrane::terminal
