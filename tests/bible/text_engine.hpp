// The text engine the Bible tests read verses with; a test whose engine
// cannot load ends with the reason.
#pragma once

#include <stdexcept>

#include "text/engine.hpp"

namespace kestrane::testkit {

inline const text::Engine& TextEngine() {
  auto engine = text::Load();
  if (!engine) throw std::runtime_error(engine.error().what);
  return **engine;
}

}  // namespace kestrane::testkit
