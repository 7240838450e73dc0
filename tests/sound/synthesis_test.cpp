// Speech synthesised into memory: every card of the sample PAKs at two
// rates, the narrator's spoken length, and the echo's pause from it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sound/narrator.hpp"
#include "sound/study_voice.hpp"
#include "speech/engine.hpp"
#include "study/schedule.hpp"
#include "testkit.hpp"

namespace kestrane::sound {
namespace {

const speech::Engine& Engine() {
  auto e = speech::Load();
  if (!e) throw std::runtime_error(e.error().what);
  return **e;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<study::StudyCard> SampleCards() {
  std::vector<study::StudyCard> out;
  const std::string dir = std::string(KESTRANE_SOURCE_DIR) + "/samples";
  for (const char* name : {"START.PAK", "WORD.PAK", "PSALM23.PAK"}) {
    std::string bytes = ReadBytes(dir + "/" + name);
    for (auto& c : study::CardsOfPak(name, bytes))
      if (c.way == study::Way::ReferenceToVerse) out.push_back(c);
  }
  return out;
}

double SecondsOf(const std::string& text, int rate) {
  const speech::Engine& e = Engine();
  speech::SpeakOptions o;
  o.rate = rate;
  std::size_t n = 0;
  auto bad = e.speak(o, text, [&](const std::int16_t*, std::size_t k) {
    n += k;
    return true;
  });
  EXPECT_FALSE(bad) << *bad;
  return static_cast<double>(n) / e.sampleRate();
}

int WordsOf(const std::string& text) {
  int n = 0;
  bool in = false;
  for (char c : text) {
    bool letter = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (letter && !in) ++n;
    in = letter;
  }
  return n;
}

// A card's verse lasts about its words at the rate (pauses at the commas
// and stops on top), and a faster rate says it faster.
TEST(Synthesis, EveryCardOfTheSamplesTakesAPlausibleTime) {
  auto cards = SampleCards();
  ASSERT_GT(cards.size(), 30u);
  for (const auto& c : cards) {
    const std::string verse = VerseText(c);
    const int words = WordsOf(verse);
    const double slow = SecondsOf(verse, 150), fast = SecondsOf(verse, 300);
    EXPECT_GT(slow, words * 60.0 / 150 * 0.6) << c.reference << ": " << verse;
    EXPECT_LT(slow, words * 60.0 / 150 * 1.8 + 1.0) << c.reference << ": " << verse;
    EXPECT_LT(fast, slow * 0.75) << c.reference;
    const double ref = SecondsOf(ReferenceText(c, nullptr), 175);
    EXPECT_GT(ref, 0.5) << c.reference;
    EXPECT_LT(ref, 5.0) << c.reference;
  }
}

TEST(Synthesis, TheRateAndVoiceAreChecked) {
  const speech::Engine& e = Engine();
  auto none = [](const std::int16_t*, std::size_t) { return true; };
  speech::SpeakOptions o;
  o.rate = 20;
  EXPECT_TRUE(e.speak(o, "Jesus wept.", none));
  o.rate = 175;
  o.voice = "no-such-voice-here";
  auto bad = e.speak(o, "Jesus wept.", none);
  ASSERT_TRUE(bad);
  EXPECT_NE(bad->find("no-such-voice-here"), std::string::npos) << *bad;
  o.voice = "es";
  EXPECT_FALSE(e.speak(o, "Jesús lloró.", none));
  bool found = false;
  for (const auto& v : e.voices()) found = found || v.language.starts_with("es");
  EXPECT_TRUE(found) << "no Spanish voice among the voices installed";
}

// The narrator gives the device every sample it speaks, and the echo waits
// that length times the factor.
// The sink runs inside the module's synthesis: what it throws stops the
// synthesis and comes back to the caller once the module has returned, and
// the engine speaks on; a sink that says stop gets no more.
TEST(Synthesis, WhatTheSinkThrowsComesBackAndTheEngineSpeaksOn) {
  const speech::Engine& e = Engine();
  speech::SpeakOptions o;
  int calls = 0;
  EXPECT_THROW(e.speak(o, "In the beginning was the Word.",
                       [&](const std::int16_t*, std::size_t) -> bool {
                         ++calls;
                         throw std::length_error("full");
                       }),
               std::length_error);
  EXPECT_EQ(calls, 1);
  calls = 0;
  EXPECT_FALSE(e.speak(o, "In the beginning was the Word.", [&](const std::int16_t*, std::size_t) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_GT(SecondsOf("Jesus wept.", 175), 0.3);
  std::string phonemes;
  EXPECT_FALSE(e.phonemes(o, "wept", phonemes));
  EXPECT_FALSE(phonemes.empty());
}

TEST(Synthesis, TheEchoPauseIsTheSpokenLengthTimesTheFactor) {
  const speech::Engine& e = Engine();
  auto out = std::make_unique<MemoryOutput>();
  MemoryOutput* device = out.get();
  Narrator n(e, std::move(out));
  speech::SpeakOptions o;
  n.Say("Thy word is a lamp unto my feet, and a light unto my path.", o);
  n.Wait();
  EXPECT_FALSE(n.Speaking());
  EXPECT_TRUE(n.Failure().empty()) << n.Failure();
  const double seconds = n.LastSeconds();
  EXPECT_EQ(seconds, static_cast<double>(device->kept.size()) / e.sampleRate());
  EXPECT_GT(seconds, 2.0);
  for (double factor : {0.5, 1.0, 1.2, 2.0})
    EXPECT_EQ(EchoPauseMs(seconds, factor), std::lround(seconds * factor * 1000)) << factor;
  EXPECT_EQ(EchoPauseMs(0, 1.2), 0);
  // Said again: the same samples once more.
  const std::size_t once = device->kept.size();
  n.Repeat();
  n.Wait();
  EXPECT_NEAR(static_cast<double>(device->kept.size()), 2.0 * once, once * 0.01);
}

}  // namespace
}  // namespace kestrane::sound
