// The text engine the Bible tests read verses with; a test whose engine
// cannot load ends with the reason.
#pragma once

#include <stdexcept>
#include <string>

#include "text/engine.hpp"

namespace kestrane::testkit {

inline const text::Engine& TextEngine() {
  std::string why;
  const text::Engine* engine = text::Load(why);
  if (!engine) throw std::runtime_error(why);
  return *engine;
}

}  // namespace kestrane::testkit
