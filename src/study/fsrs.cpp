#include "study/fsrs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrane::study::fsrs {

namespace {

constexpr double SMin = 0.001;
constexpr double SMax = 36500;

// Rounding as the reference does it: halves go up, also below zero.
// (floor by a cast: exact for every value this scheduler meets, far below 2^63,
// and much faster than a call.)
double RoundHalfUp(double x) {
  double f = static_cast<double>(static_cast<long long>(x));
  if (f > x) f -= 1;
  return x - f >= 0.5 ? f + 1 : f;
}
// The reference rounds most results to 8 decimals.
double RoundTo8(double x) {
  return RoundHalfUp(x * 1e8) / 1e8;
}
double Clamp(double x, double lo, double hi) {
  return std::min(std::max(x, lo), hi);
}
int G(Grade g) {
  return static_cast<int>(g);
}

std::string Number(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", x);
  return buf;
}

}  // namespace

CheckedParameters Parameters::Validate(std::span<const double> weights, double retention,
                                       int maximumInterval) {
  CheckedParameters out;
  if (weights.size() != WeightCount) {
    out.problem = std::to_string(weights.size()) + " weights, not " + std::to_string(WeightCount);
    return out;
  }
  Parameters p;
  for (std::size_t i = 0; i < WeightCount; ++i) {
    const auto [lo, hi] = WeightBounds[i];
    // Written so that NaN fails too.
    if (!(weights[i] >= lo && weights[i] <= hi)) {
      out.problem = "weight " + std::to_string(i) + " is " + Number(weights[i]) + ", not within " +
                    Number(lo) + " to " + Number(hi);
      return out;
    }
    p.w[i] = weights[i];
  }
  if (!(retention >= MinRetention && retention <= MaxRetention)) {
    out.problem = "the retention is " + Number(retention) + ", not within " + Number(MinRetention) +
                  " to " + Number(MaxRetention);
    return out;
  }
  if (maximumInterval < 1 || maximumInterval > MaxInterval) {
    out.problem = "the maximum interval is " + std::to_string(maximumInterval) +
                  " days, not within 1 to " + std::to_string(MaxInterval);
    return out;
  }
  p.retention = retention;
  p.maximumInterval = maximumInterval;
  out.parameters = p;
  return out;
}

// Every formula keeps the reference's order of operations, so the results
// agree to the last bit.

Model::Model(const Parameters& p) : p_(p) {
  decay_ = -p_.w[20];
  // The forgetting curve's factor: recall is 90 % after `stability` days.
  factor_ = RoundTo8(std::exp(std::pow(decay_, -1) * std::log(0.9)) - 1);
  retentionTerm_ = std::pow(p_.retention, 1 / decay_) - 1;
  easyDifficulty_ = init_difficulty(Grade::Easy);
  expW8_ = std::exp(p_.w[8]);
}

double Model::init_stability(Grade g) const {
  return Clamp(p_.w[static_cast<std::size_t>(G(g) - 1)], SMin, SMax);
}

double Model::init_difficulty(Grade g) const {
  return RoundTo8(p_.w[4] - std::exp((G(g) - 1) * p_.w[5]) + 1);
}

double Model::linear_damping(double delta, double d) {
  return RoundTo8(delta * (10 - d) / 9);
}

double Model::mean_reversion(double init, double current) const {
  return RoundTo8(p_.w[7] * init + (1 - p_.w[7]) * current);
}

double Model::next_difficulty(double d, Grade g) const {
  const double delta = -p_.w[6] * (G(g) - 3);
  return Clamp(mean_reversion(easyDifficulty_, d + linear_damping(delta, d)), 1, 10);
}

double Model::forgetting_curve(int t, double s) const {
  return RoundTo8(std::pow(1 + factor_ * t / s, decay_));
}

double Model::recall_growth(double d, double s, double r) const {
  return expW8_ * (11 - d) * std::pow(s, -p_.w[9]) * (std::exp((1 - r) * p_.w[10]) - 1);
}

double Model::stability_after_success(double s, double growth, Grade g) const {
  const double hard = g == Grade::Hard ? p_.w[15] : 1, easy = g == Grade::Easy ? p_.w[16] : 1;
  return RoundTo8(Clamp(s * (1 + growth * hard * easy), SMin, SMax));
}

double Model::stability_after_failure(double d, double s, double r) const {
  const auto& w = p_.w;
  const double forget = RoundTo8(
      Clamp(w[11] * std::pow(d, -w[12]) * (std::pow(s + 1, w[13]) - 1) * std::exp((1 - r) * w[14]),
            SMin, SMax));
  // Without the same-day terms a lapse never raises stability.
  return Clamp(RoundTo8(s), SMin, forget);
}

int Model::next_interval(double s) const {
  const double days = RoundHalfUp(s / factor_ * retentionTerm_);
  return std::min(static_cast<int>(std::max(days, 1.0)), p_.maximumInterval);
}

// The terms one review shares between the grades.
struct Model::Step {
  Memory m;
  bool isNew;
  double r;           // retrievability at the review
  double growth = 0;  // recall_growth, when the review may be a recall
};

Model::Step Model::Start(const Memory& m, int t, bool recall) const {
  Step st{m, m.IsNew(), 0};
  if (st.isNew) return st;
  if (t == 0) {
    // The reference's own numbers on the day of the last review: recall 1,
    // so no growth (pow(1, x) is 1 and exp(0) - 1 is 0, exactly).
    st.r = 1;
    return st;
  }
  st.r = forgetting_curve(t, m.stability);
  if (recall) st.growth = recall_growth(m.difficulty, m.stability, st.r);
  return st;
}

double Model::StabilityAfter(const Step& st, Grade g) const {
  if (st.isNew) return init_stability(g);
  if (g == Grade::Again) return stability_after_failure(st.m.difficulty, st.m.stability, st.r);
  return stability_after_success(st.m.stability, st.growth, g);
}

Memory Model::Next(const Step& st, Grade g) const {
  if (st.isNew) return {init_stability(g), Clamp(init_difficulty(g), 1, 10)};
  return {StabilityAfter(st, g), next_difficulty(st.m.difficulty, g)};
}

std::array<Outcome, 4> Model::Preview(const Memory& m, int elapsedDays) const {
  Step st = Start(m, m.IsNew() ? 0 : std::max(elapsedDays, 0), true);
  std::array<Outcome, 4> out;
  int previous = 0;
  for (int g = 1; g <= 4; ++g) {
    Outcome& o = out[static_cast<std::size_t>(g - 1)];
    o.memory = Next(st, static_cast<Grade>(g));
    int days = next_interval(o.memory.stability);
    // Each grade at least a day beyond the one below it, all within the maximum.
    if (g > 1) days = std::max(days, previous == 0 ? 0 : previous + 1);
    o.interval = previous = std::min(days, p_.maximumInterval);
  }
  return out;
}

Outcome Model::Review(const Memory& m, int elapsedDays, Grade g) const {
  if (m.IsNew()) return Preview(m, 0)[static_cast<std::size_t>(G(g) - 1)];
  const int max = p_.maximumInterval;
  Step st = Start(m, std::max(elapsedDays, 0), g != Grade::Again);
  Outcome o;
  o.memory = Next(st, g);
  if (g == Grade::Again) {
    o.interval = next_interval(o.memory.stability);
    return o;
  }
  // The chain of Preview, grade by grade up to this one, with Again's
  // interval worked out only when it could push Hard's up: Again's
  // stability is at most the card's own, so its interval is at most this.
  const int againAtMost = next_interval(std::max(RoundTo8(m.stability), SMin));
  int interval = g == Grade::Hard ? next_interval(o.memory.stability)
                                  : next_interval(StabilityAfter(st, Grade::Hard));
  if (interval < againAtMost + 1)
    interval =
        std::min(std::max(interval, next_interval(StabilityAfter(st, Grade::Again)) + 1), max);
  for (int up = G(Grade::Good); up <= G(g); ++up) {
    const int own = up == G(g) ? next_interval(o.memory.stability)
                               : next_interval(StabilityAfter(st, static_cast<Grade>(up)));
    interval = std::min(std::max(own, interval + 1), max);
  }
  o.interval = interval;
  return o;
}

double Model::Retrievability(const Memory& m, int elapsedDays) const {
  if (m.IsNew()) return 0;
  return forgetting_curve(std::max(elapsedDays, 0), m.stability);
}

std::array<Outcome, 4> Preview(const Parameters& p, const Memory& m, int elapsedDays) {
  return Model(p).Preview(m, elapsedDays);
}

Outcome Review(const Parameters& p, const Memory& m, int elapsedDays, Grade g) {
  return Model(p).Review(m, elapsedDays, g);
}

double Retrievability(const Parameters& p, const Memory& m, int elapsedDays) {
  return Model(p).Retrievability(m, elapsedDays);
}

}  // namespace kestrane::study::fsrs
