// The speech table linked into the program itself (the tests and benchmarks).
#include "speech/engine_parts.hpp"

namespace kestrane::speech {

console::Expected<const kestrane_speech_table*> SpeechTableSource() {
  return &SpeechTable();
}

}  // namespace kestrane::speech
