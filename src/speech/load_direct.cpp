// The engine linked into the program itself (the tests and benchmarks).
#include "speech/engine_parts.hpp"

namespace kestrane::speech {

const Engine* Load(std::string&) {
  return &Table();
}

}  // namespace kestrane::speech
