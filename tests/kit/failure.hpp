// The failure a call raises.
#pragma once

#include "base/failure.hpp"

namespace kestrane::testkit {

// The failure `f` raises (number and site); number 0 when it raises none.
template <class F>
console::Failure FailureOf(F&& f) {
  try {
    f();
  } catch (const console::Failure& e) {
    return e;
  }
  return console::Failure(0);
}

}  // namespace kestrane::testkit
