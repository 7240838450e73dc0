// The program's tones as a speaker makes them: a square wave of a pitch and
// a length, played where there is a sound device, the terminal bell where
// there is none (or KESTRANE_SOUND=bell), nothing under KESTRANE_SOUND=off.
#pragma once

#include <cstdint>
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
  // `open` is tried only where a device may be (or always, for a test's
  // own device: `always`).
  ToneSpeaker(console::Speaker& fallback, Mode mode, OutputFactory open = OpenDevice,
              bool always = false)
      : fallback_(fallback), mode_(mode), open_(open), always_(always) {}
  ~ToneSpeaker() override {
    if (player_) Close();
  }
  ToneSpeaker(const ToneSpeaker&) = delete;
  ToneSpeaker& operator=(const ToneSpeaker&) = delete;
  // Inline, so that without a device the program runs none of the code
  // below (each page of code it first runs adds to its resident memory).
  void Tone(double frequency, double ticks) override {
    if (mode_ == Mode::Off) return;
    if (mode_ == Mode::On && !tried_) {
      tried_ = true;
      if (always_ || SoundServerMayRun() || SoundCardMayExist()) Open();
    }
    if (!player_)
      fallback_.Tone(frequency, ticks);
    else if (ticks > 0)
      Queue(frequency, ticks);
  }
  // Waits until every tone sounded has been played (tests).
  void Finish();

 private:
  struct Player;  // the device and the thread that plays on it
  void Open();
  void Queue(double frequency, double ticks);
  void Close();

  console::Speaker& fallback_;
  Mode mode_;
  OutputFactory open_;
  bool always_;
  bool tried_ = false;
  Player* player_ = nullptr;  // owned; made when a device opens
};

}  // namespace kestrane::sound
