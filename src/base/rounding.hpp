// Rounding to the nearest whole number, halves away from zero (as
// std::lround), without the maths library: the drill program does not map
// it at start-up.
#pragma once

namespace kestrane::console {

constexpr long RoundToLong(double x) {
  long whole = static_cast<long>(x);  // toward zero
  double rest = x - static_cast<double>(whole);
  if (rest >= 0.5) return whole + 1;
  if (rest <= -0.5) return whole - 1;
  return whole;
}

}  // namespace kestrane::console
