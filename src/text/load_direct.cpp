// The engine linked into the program itself (the tests and tools).
#include "text/engine_parts.hpp"

namespace kestrane::text {

const Engine* Load(std::string&) {
  return &Table();
}

}  // namespace kestrane::text
