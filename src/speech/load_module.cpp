// The speech table from kestrane-speech.so, loaded on first use and checked
// as every module of the program is (text/load_module.cpp).
#include "speech/engine_parts.hpp"
#include "text/module.hpp"

namespace kestrane::speech {

console::Expected<const kestrane_speech_table*> SpeechTableSource() {
  return text::LoadModule({"speech", KESTRANE_SPEECH_INTERFACE, sizeof(kestrane_speech_table),
                           "speech and audio files, through espeak-ng and libsndfile"})
      .map([](const void* t) { return static_cast<const kestrane_speech_table*>(t); });
}

}  // namespace kestrane::speech
