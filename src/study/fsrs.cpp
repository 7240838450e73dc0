#include "study/fsrs.hpp"

#include <algorithm>
#include <cmath>

namespace kestrane::study::fsrs {

namespace {

constexpr double SMin = 0.001;
constexpr double SMax = 36500;

// Rounding as the reference does it: halves go up, also below zero.
double RoundHalfUp(double x) {
  double f = std::floor(x);
  return x - f >= 0.5 ? f + 1 : f;
}
double RoundTo8(double x) {
  return RoundHalfUp(x * 1e8) / 1e8;
}
double Clamp(double x, double lo, double hi) {
  return std::min(std::max(x, lo), hi);
}

struct Curve {
  double decay, factor;
};
Curve CurveOf(const Parameters& p) {
  double decay = -p.w[20];
  return {decay, RoundTo8(std::exp(std::pow(decay, -1) * std::log(0.9)) - 1)};
}

double ForgettingCurve(const Parameters& p, double elapsed, double s) {
  Curve c = CurveOf(p);
  return RoundTo8(std::pow(1 + c.factor * elapsed / s, c.decay));
}

double InitDifficulty(const Parameters& p, int g) {
  return RoundTo8(p.w[4] - std::exp((g - 1) * p.w[5]) + 1);
}

double NextDifficulty(const Parameters& p, double d, int g) {
  double delta = -p.w[6] * (g - 3);
  double next = d + RoundTo8(delta * (10 - d) / 9);
  double reverted = RoundTo8(p.w[7] * InitDifficulty(p, 4) + (1 - p.w[7]) * next);
  return Clamp(reverted, 1, 10);
}

double RecallStability(const Parameters& p, double d, double s, double r, int g) {
  const auto& w = p.w;
  double hard = g == 2 ? w[15] : 1, easy = g == 4 ? w[16] : 1;
  return RoundTo8(Clamp(s * (1 + std::exp(w[8]) * (11 - d) * std::pow(s, -w[9]) *
                                     (std::exp((1 - r) * w[10]) - 1) * hard * easy),
                        SMin, SMax));
}

double ForgetStability(const Parameters& p, double d, double s, double r) {
  const auto& w = p.w;
  return RoundTo8(
      Clamp(w[11] * std::pow(d, -w[12]) * (std::pow(s + 1, w[13]) - 1) * std::exp((1 - r) * w[14]),
            SMin, SMax));
}

Memory Step(const Parameters& p, const Memory& m, int t, int g) {
  if (m.IsNew())
    return {Clamp(p.w[static_cast<std::size_t>(g - 1)], SMin, SMax),
            Clamp(InitDifficulty(p, g), 1, 10)};
  double r = ForgettingCurve(p, t, m.stability);
  double s;
  if (g == 1) {
    // Without the same-day terms a lapse never raises stability.
    s = Clamp(RoundTo8(m.stability), SMin, ForgetStability(p, m.difficulty, m.stability, r));
  } else {
    s = RecallStability(p, m.difficulty, m.stability, r, g);
  }
  return {s, NextDifficulty(p, m.difficulty, g)};
}

int Interval(const Parameters& p, double s) {
  Curve c = CurveOf(p);
  double days = RoundHalfUp(s / c.factor * (std::pow(p.retention, 1 / c.decay) - 1));
  return static_cast<int>(std::max(days, 1.0));
}

}  // namespace

std::array<Outcome, 4> Preview(const Parameters& p, const Memory& m, int elapsedDays) {
  int t = m.IsNew() ? 0 : std::max(elapsedDays, 0);
  std::array<Outcome, 4> out;
  int previous = 0;
  for (int g = 1; g <= 4; ++g) {
    Outcome& o = out[static_cast<std::size_t>(g - 1)];
    o.memory = Step(p, m, t, g);
    int days = Interval(p, o.memory.stability);
    // Each grade at least a day beyond the one below it, all within the maximum.
    if (g > 1) days = std::max(days, previous == 0 ? 0 : previous + 1);
    o.interval = previous = std::min(days, p.maximumInterval);
  }
  return out;
}

Outcome Review(const Parameters& p, const Memory& m, int elapsedDays, Grade g) {
  return Preview(p, m, elapsedDays)[static_cast<std::size_t>(static_cast<int>(g) - 1)];
}

double Retrievability(const Parameters& p, const Memory& m, int elapsedDays) {
  if (m.IsNew()) return 0;
  return ForgettingCurve(p, std::max(elapsedDays, 0), m.stability);
}

}  // namespace kestrane::study::fsrs
