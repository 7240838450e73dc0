// The speech table linked into the program itself (the tests and benchmarks).
#include "speech/engine_parts.hpp"

namespace kestrane::speech {

const kestrane_speech_table* SpeechTableSource(std::string&) {
  return &SpeechTable();
}

}  // namespace kestrane::speech
