// What the speech module (kestrane-speech.so) exports: its stamp and its table.
#include "speech/engine_parts.hpp"

extern "C" {

__attribute__((
    visibility("default"), used,
    section(KESTRANE_MODULE_SECTION))) extern const kestrane_module_stamp kestrane_module_stamp = {
    KESTRANE_MODULE_MAGIC, "speech", KESTRANE_SPEECH_INTERFACE, sizeof(kestrane_speech_table),
    KESTRANE_MODULE_BUILD_ID};

__attribute__((visibility("default"))) const void* kestrane_module_table() {
  return &kestrane::speech::SpeechTable();
}
}
