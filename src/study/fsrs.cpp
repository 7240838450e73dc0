#include "study/fsrs.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>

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
double RoundTo8(double x) {
  return RoundHalfUp(x * 1e8) / 1e8;
}
double Clamp(double x, double lo, double hi) {
  return std::min(std::max(x, lo), hi);
}

}  // namespace

// pow, exp and log of the system's maths library, looked up when the first
// scheduler is made: linked in the usual way, the library would be mapped
// (and paged in) by every start of the drill program, which never schedules.
struct Maths {
  double (*pow)(double, double);
  double (*exp)(double);
  double (*log)(double);
};

namespace {
const Maths& TheMaths() {
  static const Maths maths = [] {
    void* lib = ::dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    Maths m{};
    if (lib) {
      m.pow = reinterpret_cast<double (*)(double, double)>(::dlsym(lib, "pow"));
      m.exp = reinterpret_cast<double (*)(double)>(::dlsym(lib, "exp"));
      m.log = reinterpret_cast<double (*)(double)>(::dlsym(lib, "log"));
    }
    if (!m.pow || !m.exp || !m.log)
      throw std::runtime_error("the maths library libm.so.6 cannot be loaded");
    return m;
  }();
  return maths;
}
}  // namespace

// The terms one review shares between the grades. Every formula keeps the
// reference's order of operations, so the results agree to the last bit.
struct Model::Step {
  Memory m;
  bool isNew;
  double r;           // retrievability at the review
  double recall = 0;  // the recall-stability term before the grade's factor
};

Model::Model(const Parameters& p) : p_(p), maths_(&TheMaths()) {
  decay_ = -p_.w[20];
  factor_ = RoundTo8(maths_->exp(maths_->pow(decay_, -1) * maths_->log(0.9)) - 1);
  retentionTerm_ = maths_->pow(p_.retention, 1 / decay_) - 1;
  easyDifficulty_ = RoundTo8(p_.w[4] - maths_->exp((4 - 1) * p_.w[5]) + 1);
  expW8_ = maths_->exp(p_.w[8]);
}

Model::Step Model::Start(const Memory& m, int t, bool recall) const {
  Step st{m, m.IsNew(), 0};
  if (st.isNew) return st;
  if (t == 0) {
    // The reference's own numbers on the day of the last review: recall 1,
    // so no growth (pow(1, x) is 1 and exp(0) - 1 is 0, exactly).
    st.r = 1;
    return st;
  }
  st.r = RoundTo8(maths_->pow(1 + factor_ * t / m.stability, decay_));
  if (recall)
    st.recall = expW8_ * (11 - m.difficulty) * maths_->pow(m.stability, -p_.w[9]) *
                (maths_->exp((1 - st.r) * p_.w[10]) - 1);
  return st;
}

double Model::StabilityAfter(const Step& st, int g) const {
  const auto& w = p_.w;
  if (st.isNew) return Clamp(w[static_cast<std::size_t>(g - 1)], SMin, SMax);
  const double s = st.m.stability, d = st.m.difficulty;
  if (g == 1) {
    double forget =
        RoundTo8(Clamp(w[11] * maths_->pow(d, -w[12]) * (maths_->pow(s + 1, w[13]) - 1) *
                           maths_->exp((1 - st.r) * w[14]),
                       SMin, SMax));
    // Without the same-day terms a lapse never raises stability.
    return Clamp(RoundTo8(s), SMin, forget);
  }
  double hard = g == 2 ? w[15] : 1, easy = g == 4 ? w[16] : 1;
  return RoundTo8(Clamp(s * (1 + st.recall * hard * easy), SMin, SMax));
}

Memory Model::Next(const Step& st, int g) const {
  const auto& w = p_.w;
  if (st.isNew) {
    double d = RoundTo8(w[4] - maths_->exp((g - 1) * w[5]) + 1);
    return {StabilityAfter(st, g), Clamp(d, 1, 10)};
  }
  const double d = st.m.difficulty;
  double delta = -w[6] * (g - 3);
  double moved = d + RoundTo8(delta * (10 - d) / 9);
  double reverted = RoundTo8(w[7] * easyDifficulty_ + (1 - w[7]) * moved);
  return {StabilityAfter(st, g), Clamp(reverted, 1, 10)};
}

int Model::Interval(double s) const {
  double days = RoundHalfUp(s / factor_ * retentionTerm_);
  return static_cast<int>(std::max(days, 1.0));
}

std::array<Outcome, 4> Model::Preview(const Memory& m, int elapsedDays) const {
  Step st = Start(m, m.IsNew() ? 0 : std::max(elapsedDays, 0), true);
  std::array<Outcome, 4> out;
  int previous = 0;
  for (int g = 1; g <= 4; ++g) {
    Outcome& o = out[static_cast<std::size_t>(g - 1)];
    o.memory = Next(st, g);
    int days = Interval(o.memory.stability);
    // Each grade at least a day beyond the one below it, all within the maximum.
    if (g > 1) days = std::max(days, previous == 0 ? 0 : previous + 1);
    o.interval = previous = std::min(days, p_.maximumInterval);
  }
  return out;
}

Outcome Model::Review(const Memory& m, int elapsedDays, Grade grade) const {
  const int g = static_cast<int>(grade);
  if (m.IsNew()) return Preview(m, 0)[static_cast<std::size_t>(g - 1)];
  const int max = p_.maximumInterval;
  Step st = Start(m, std::max(elapsedDays, 0), g != 1);
  Outcome o;
  o.memory = Next(st, g);
  auto days = [&](double s) { return std::min(Interval(s), max); };
  if (g == 1) {
    o.interval = days(o.memory.stability);
    return o;
  }
  // The chain of Preview, grade by grade up to this one, with Again's
  // interval worked out only when it could push Hard's up: Again's
  // stability is at most the card's own, so its interval is at most this.
  const int againAtMost = days(std::max(RoundTo8(m.stability), SMin));
  int interval = g == 2 ? days(o.memory.stability) : days(StabilityAfter(st, 2));
  if (interval < againAtMost + 1)
    interval = std::min(std::max(interval, days(StabilityAfter(st, 1)) + 1), max);
  for (int up = 3; up <= g; ++up) {
    int own = up == g ? days(o.memory.stability) : days(StabilityAfter(st, up));
    interval = std::min(std::max(own, interval + 1), max);
  }
  o.interval = interval;
  return o;
}

double Model::Retrievability(const Memory& m, int elapsedDays) const {
  if (m.IsNew()) return 0;
  return RoundTo8(maths_->pow(1 + factor_ * std::max(elapsedDays, 0) / m.stability, decay_));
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
