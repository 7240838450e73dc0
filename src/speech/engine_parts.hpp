// The pieces of the speech module and the sources of its table.
#pragma once

#include <string>

#include "speech/engine.hpp"
#include "text/module_abi.h"

namespace kestrane::speech {

// espeak_engine.cpp (espeak-ng, libsndfile): the engine inside the module.
const Engine& Table();
std::optional<std::string> WriteSamples(const std::string& path, const std::int16_t* samples,
                                        std::size_t count, int rate, AudioFormat format);
// speech_table.cpp: the same as the table the module exports, of C types
// only (text/module_abi.h).
const kestrane_speech_table& SpeechTable();

// The table the program's engine (engine_client.cpp) is built on: from the
// module (load_module.cpp) or linked in (load_direct.cpp, the tests and
// benchmarks), or the problem that stops it.
console::Expected<const kestrane_speech_table*> SpeechTableSource();

}  // namespace kestrane::speech
