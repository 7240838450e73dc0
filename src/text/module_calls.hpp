// The program's side of a module's C table: the callbacks that gather what
// the module gives into this side's C++ types. They run inside the module's
// code, so nothing may be thrown through them: a failure here (no memory)
// is noted in the gatherer and reported after the call.
#pragma once

#include <optional>
#include <string>

#include "text/module_abi.h"

namespace kestrane::text {

// G has `std::string text, why` and `bool failedHere`.
template <class G>
struct ModuleCalls {
  template <class F>
  static void Guarded(void* to, F&& f) noexcept {
    auto* g = static_cast<G*>(to);
    try {
      f(*g);
    } catch (...) {
      g->failedHere = true;
    }
  }
  static void PutText(void* to, const char* data, std::size_t size) {
    Guarded(to, [&](G& g) { g.text.append(data, size); });
  }
  static void PutWhy(void* to, const char* data, std::size_t size) {
    Guarded(to, [&](G& g) { g.why.append(data, size); });
  }
  // Nothing when the call went well, else its reason.
  static std::optional<std::string> Outcome(int failed, const G& g) {
    if (g.failedHere) return std::string("out of memory");
    if (failed != 0) return g.why.empty() ? std::string("failed") : g.why;
    return std::nullopt;
  }
};

// A module's bytes, as a string of this side.
inline std::string Of(kestrane_str s) {
  return s.size == 0 ? std::string() : std::string(s.data, s.size);
}

}  // namespace kestrane::text
