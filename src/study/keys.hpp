// The keys that mean the same on every study and recall screen.
#pragma once

#include <string_view>

#include "console/keys.hpp"

namespace kestrane::study {

// Esc or F1 ends the session.
inline bool IsEndKey(std::string_view k) {
  return k == console::key::Esc || k == console::key::F1;
}
// U or Backspace takes the last grade back.
inline bool IsUndoKey(std::string_view k) {
  return k == "u" || k == "U" || k == console::key::Backspace;
}

}  // namespace kestrane::study
