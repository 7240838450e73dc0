// The moments a kill test strikes at: each run of the program is killed at a
// random point within the time one whole run takes, until enough kills have
// struck or the time budget is spent (a slow build, the sanitizers, stops
// with fewer).
#pragma once

#include <chrono>
#include <random>

namespace kestrane::testkit {

class KillMoments {
 public:
  using Clock = std::chrono::steady_clock;

  KillMoments(Clock::duration runLength, int kills, Clock::duration budget, std::mt19937& rng)
      : length_(runLength), wanted_(kills), budget_(budget), rng_(rng) {}

  // Whether to start another run; counts it.
  bool AnotherRun() {
    if (kills_ >= wanted_ || Clock::now() - start_ >= budget_) return false;
    ++runs_;
    return true;
  }
  // The moment to kill the run just started at: from now, a random part of
  // a whole run's length.
  Clock::time_point Next() {
    auto delay = std::chrono::duration_cast<Clock::duration>(
        length_ * std::uniform_real_distribution<double>(0.0, 1.0)(rng_));
    return Clock::now() + delay;
  }
  void Struck() { ++kills_; }

  int Kills() const { return kills_; }
  int Runs() const { return runs_; }
  double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

 private:
  Clock::duration length_;
  int wanted_;
  Clock::duration budget_;
  std::mt19937& rng_;
  Clock::time_point start_ = Clock::now();
  int kills_ = 0, runs_ = 0;
};

}  // namespace kestrane::testkit
