// The program's tones as a speaker makes them: a square wave of a pitch and
// a length, played where there is a sound device, the terminal bell where
// there is none (or KESTRANE_SOUND=bell), nothing under KESTRANE_SOUND=off.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "console/platform.hpp"
#include "sound/output.hpp"

namespace kestrane::sound {

inline constexpr int ToneRate = 22050;
inline constexpr double TicksPerSecond = 18.2;

// `seconds` of a square wave at `frequency` Hz, `rate` samples a second, at
// a third of full scale (loud enough, never harsh). Silence for a frequency
// of 0 or less.
std::vector<std::int16_t> SquareWave(double frequency, double seconds, int rate);

// Plays each tone on a thread of its own, in the order sounded: a tone never
// holds the program up. The device is opened when the first tone sounds (a
// program that sounds none loads no sound library); when there is none, the
// fallback speaker (the bell) takes every tone from then on.
class ToneSpeaker : public console::Speaker {
 public:
  ToneSpeaker(console::Speaker& fallback, Mode mode, OutputFactory open = OpenDevice)
      : fallback_(fallback), mode_(mode), open_(open) {}
  ~ToneSpeaker() override;
  void Tone(double frequency, double ticks) override;
  // Waits until every tone sounded has been played (tests).
  void Finish();

 private:
  struct Queued {
    double frequency, ticks;
  };
  void Play();

  console::Speaker& fallback_;
  Mode mode_;
  OutputFactory open_;
  bool tried_ = false;
  bool device_ = false;
  std::unique_ptr<Output> out_;
  std::thread worker_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Queued> queue_;
  bool busy_ = false;
  bool closing_ = false;
};

}  // namespace kestrane::sound
