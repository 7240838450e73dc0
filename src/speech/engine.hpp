// Speech (espeak-ng) and audio files (libsndfile) for the commands that
// speak. Both live in a module of their own (kestrane-speech.so), loaded and
// checked as the program's other modules are, only when a command first
// speaks or writes audio: the 80x25 program and the commands that stay
// silent never map them.
//
// Debian packages: libespeak-ng-dev (its voices come with espeak-ng-data),
// libsndfile1-dev.
//
// Nothing here throws: every failure is a returned reason (what a caller's
// sink throws stops the synthesis and comes back out of speak()). Behind it
// is the module's C table (text/module_abi.h), gathered into these types on
// the program's side (engine_client.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/problem.hpp"

namespace kestrane::speech {

struct Voice {
  std::string name;      // "English_(Great_Britain)"
  std::string language;  // "en-gb"
  std::string file;      // "gmw/en", what --voice may also name
};

struct SpeakOptions {
  std::string voice;  // a voice's name, file or language; "" for `language`
  std::string language = "en";
  int rate = 175;  // words a minute (espeak-ng takes 80 to 450)
};

// Mono 16-bit samples at the engine's rate; false stops the synthesis.
using SampleSink = std::function<bool(const std::int16_t* samples, std::size_t count)>;

enum class AudioFormat { Wav, OggVorbis };

struct Engine {
  // Samples a second of everything speak() gives.
  int (*sampleRate)();
  // Speaks UTF-8 text, calling `sink` with each piece of audio as soon as it
  // is made (pieces of a few tens of milliseconds). Safe to call from any
  // thread; calls are taken one at a time. Gives the reason it could not.
  std::optional<std::string> (*speak)(const SpeakOptions& options, std::string_view text,
                                      const SampleSink& sink);
  // The phonemes espeak-ng would speak for the text (its mnemonic form).
  std::optional<std::string> (*phonemes)(const SpeakOptions& options, std::string_view text,
                                         std::string& out);
  // The voices installed.
  std::vector<Voice> (*voices)();
  // Writes mono 16-bit samples to a new audio file at `path` (replacing one
  // there). Gives the reason it could not.
  std::optional<std::string> (*writeAudio)(const std::string& path,
                                           const std::vector<std::int16_t>& samples, int rate,
                                           AudioFormat format);
};

// The engine, loaded on first use, or the problem when the module cannot
// be loaded.
console::Expected<const Engine*> Load();

}  // namespace kestrane::speech
