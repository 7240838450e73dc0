// The program's tones as square waves: the pitch and the length they were
// sounded with, on a device when there is one, the bell when not.
#include "sound/tone.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrane::sound {
namespace {

// Sign changes of the wave: two a period.
long Crossings(const std::vector<std::int16_t>& w) {
  long n = 0;
  for (std::size_t i = 1; i < w.size(); ++i)
    if ((w[i - 1] < 0) != (w[i] < 0)) ++n;
  return n;
}

TEST(Tone, APitchAndALengthGiveThatManySamplesAtThatFrequency) {
  struct Case {
    double frequency, seconds;
  };
  for (const auto& c : std::vector<Case>{
           {440, 0.5}, {1000, 0.25}, {60, 1.0}, {2500, 0.1}, {523.25, 0.33}, {37, 2.0}}) {
    auto w = SquareWave(c.frequency, c.seconds, ToneRate);
    EXPECT_EQ(static_cast<long>(w.size()), std::lround(c.seconds * ToneRate)) << c.frequency;
    double heard = Crossings(w) / 2.0 / c.seconds;
    EXPECT_NEAR(heard, c.frequency, 1.0 / c.seconds) << c.frequency;
    // A square wave: two levels only, as high as low.
    for (auto s : w) EXPECT_EQ(std::abs(s), 32767 / 3);
  }
  auto silent = SquareWave(0, 0.5, ToneRate);
  EXPECT_EQ(silent.size(), static_cast<std::size_t>(ToneRate / 2));
  EXPECT_EQ(Crossings(silent), 0);
}

// What a test speaker heard.
struct Heard : console::Speaker {
  std::vector<std::pair<double, double>> tones;
  void Tone(double f, double t) override { tones.emplace_back(f, t); }
};

MemoryOutput* device = nullptr;
int opened = 0;
std::unique_ptr<Output> Memory(int, std::string&) {
  ++opened;
  auto out = std::make_unique<MemoryOutput>();
  device = out.get();
  return out;
}
std::unique_ptr<Output> NoDevice(int, std::string& why) {
  ++opened;
  why = "no sound device";
  return nullptr;
}

TEST(Tone, PlayedOnTheDeviceInTheOrderSounded) {
  Heard bell;
  opened = 0;
  ToneSpeaker speaker(bell, Mode::On, Memory, true);
  // Nothing is opened until a tone sounds.
  EXPECT_EQ(opened, 0);
  speaker.Tone(880, 9.1);  // half a second
  speaker.Tone(0, 1.82);   // a tenth of silence
  speaker.Tone(220, 0.5);  // a click
  speaker.Finish();
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(bell.tones.empty());
  ASSERT_TRUE(device);
  const std::size_t first = 11025, gap = 2205, click = 606;
  ASSERT_EQ(device->kept.size(), first + gap + click);
  std::vector<std::int16_t> a(device->kept.begin(), device->kept.begin() + first);
  EXPECT_NEAR(Crossings(a) / 2.0 / 0.5, 880, 2);
  for (std::size_t i = first; i < first + gap; ++i) ASSERT_EQ(device->kept[i], 0);
}

TEST(Tone, TheBellWhereThereIsNoDeviceOrWhereAsked) {
  struct Case {
    Mode mode;
    OutputFactory open;
    int opens;
    std::size_t bells;
  };
  for (const auto& c : std::vector<Case>{
           {Mode::On, NoDevice, 1, 2}, {Mode::Bell, Memory, 0, 2}, {Mode::Off, Memory, 0, 0}}) {
    Heard bell;
    opened = 0;
    {
      ToneSpeaker speaker(bell, c.mode, c.open, true);
      speaker.Tone(440, 3);
      speaker.Tone(60, 3);
    }
    EXPECT_EQ(opened, c.opens);
    EXPECT_EQ(bell.tones.size(), c.bells);
  }
}

}  // namespace
}  // namespace kestrane::sound
