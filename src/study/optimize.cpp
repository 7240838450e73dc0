/*
 * Turns graded reviews into scheduler weights and decides whether they beat the defaults. One
 * templated walk, Walker, replays a card's stability and difficulty: with plain doubles it scores
 * weights, with Dual it also yields the gradient that Loss sums for Fit. Optimize runs Fit on the
 * earlier days, compares the result with the defaults on the later ones, and refits on everything
 * only when the fit wins; Fit itself starts from Pretrain. Cards must be in day order with grades
 * 1 to 4, since the walk stops at the first day past its limit and uses the grade as an index.
 * Scored must pick the same reviews as Walk, because batch sizes, day weights and shares are
 * counted with it.
 */
#include "study/optimize.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace kestrane::study::optimize {

namespace {

constexpr double SMin = 0.001;
constexpr double SMax = 36500;
// The first review only sets the state, so a card gives at most 63 scored reviews, those at
// positions 1 to 63.
constexpr std::size_t MaxSequence = 64;  // reviews of a card the fit looks at, at most
constexpr int Epochs = 5;
// A batch closes once it reaches this count, but cards are not split: 511 reviews plus a card of
// 63 makes 574 at most.
constexpr std::size_t BatchReviews = 512;
constexpr double LearningRate = 4e-2;
constexpr double Gamma = 1.0;  // the pull towards the pretrained weights
// How far each weight usually lies from the defaults over many people: the
// pull's scale.
constexpr std::array<double, 21> Spread = {6.43, 9.66, 17.58, 27.85, 0.57, 0.28, 0.6,
                                           0.12, 0.39, 0.18,  0.33,  0.3,  0.09, 0.16,
                                           0.57, 0.25, 1.03,  0.31,  0.32, 0.14, 0.27};
// Left as they are by the gradient descent: the same-day weights (short-term
// off, the model does not use them).
constexpr bool Frozen(std::size_t i) {
  return i == 17 || i == 18 || i == 19;
}

// A value and its derivative by each of the 21 weights.
struct Dual {
  double v = 0;
  std::array<double, 21> d{};
  Dual() = default;
  // Implicit, so the formulas can mix in plain numbers; d stays all zero, as a constant has no
  // slope by any weight.
  Dual(double value) : v(value) {}  // NOLINT(google-explicit-constructor): a constant
};
// Seeds the differentiation: weight i changes at rate 1 by itself and 0 by the others.
Dual Var(double value, std::size_t i) {
  Dual x(value);
  x.d[i] = 1;
  return x;
}
// The two overloads let Clamp and Min compare either type by its plain value.
double Value(double x) {
  return x;
}
double Value(const Dual& x) {
  return x.v;
}
// The chain rule for a function of one argument: v is its result and slope its derivative at a.v.
Dual Map(const Dual& a, double v, double slope) {
  Dual r(v);
  for (std::size_t i = 0; i < 21; ++i) r.d[i] = slope * a.d[i];
  return r;
}
Dual operator+(const Dual& a, const Dual& b) {
  Dual r(a.v + b.v);
  for (std::size_t i = 0; i < 21; ++i) r.d[i] = a.d[i] + b.d[i];
  return r;
}
Dual operator-(const Dual& a, const Dual& b) {
  Dual r(a.v - b.v);
  for (std::size_t i = 0; i < 21; ++i) r.d[i] = a.d[i] - b.d[i];
  return r;
}
Dual operator*(const Dual& a, const Dual& b) {
  Dual r(a.v * b.v);
  for (std::size_t i = 0; i < 21; ++i) r.d[i] = a.d[i] * b.v + a.v * b.d[i];
  return r;
}
Dual operator/(const Dual& a, const Dual& b) {
  Dual r(a.v / b.v);
  // The quotient rule rearranged, (a' - (a/b) b') / b, so the quotient already in r.v is reused.
  const double inv = 1 / b.v;
  for (std::size_t i = 0; i < 21; ++i) r.d[i] = (a.d[i] - r.v * b.d[i]) * inv;
  return r;
}
Dual exp(const Dual& a) {
  const double e = std::exp(a.v);
  return Map(a, e, e);
}
// a^b with a > 0: d(a^b) = a^b (b' ln a + b a'/a).
Dual pow(const Dual& a, const Dual& b) {
  const double p = std::pow(a.v, b.v);
  const double la = std::log(a.v);
  Dual r(p);
  for (std::size_t i = 0; i < 21; ++i) r.d[i] = p * (b.d[i] * la + b.v * a.d[i] / a.v);
  return r;
}
using std::exp;
using std::pow;
// Clamping as the optimiser does it: the bound's derivative (none) when it binds.
template <class T>
T Clamp(const T& x, double lo, double hi) {
  if (Value(x) < lo) return T(lo);
  if (Value(x) > hi) return T(hi);
  return x;
}
template <class T>
T Min(const T& a, const T& b) {
  // On a tie a is returned, and its derivatives with it.
  return Value(b) < Value(a) ? b : a;
}

// The memory model over the weights `w` (of type T: double, or Dual for the
// gradient). `Scored(k, r, recalled)` is called for every review scored,
// with the recall predicted for it; the walk stops at the first review on or
// after `beforeDay`.
template <class T>
struct Walker {
  // Held by reference: the weights must outlive the walker. The order of the fields below matters
  // too, as factor is computed from decay.
  const std::array<T, 21>& w;
  T decay, factor, easyDifficulty;
  explicit Walker(const std::array<T, 21>& weights)
      : w(weights),
        decay(T(0.0) - w[20]),
        factor(pow(T(0.9), T(1.0) / decay) - T(1.0)),
        easyDifficulty(w[4] - exp(T(3.0) * w[5]) + T(1.0)) {}

  // factor is chosen so that recall is 0.9 when t equals s: the base is then 0.9^(1/decay), and
  // raising it to decay gives 0.9 back.
  T Recall(const T& s, int t) const { return pow(T(1.0) + factor * T(double(t)) / s, decay); }

  template <class F>
  void Walk(const Card& card, long beforeDay, F&& scored) const {
    T s{}, d{};
    for (std::size_t k = 0; k < card.size(); ++k) {
      const Review& rv = card[k];
      if (rv.day >= beforeDay) return;
      const int g = rv.grade;
      if (k == 0) {
        // The first grade picks one of the four initial stabilities, grade 1 taking w[0] and grade
        // 4 w[3]. There is no earlier state to predict from, so nothing is scored.
        s = Clamp(w[static_cast<std::size_t>(g - 1)], SMin, SMax);
        d = Clamp(w[4] - exp(T(double(g - 1)) * w[5]) + T(1.0), 1, 10);
        continue;
      }
      const int t = std::max(0, rv.day - card[k - 1].day);
      // Recall stays 1 for a review on the same day, which makes the terms in 1 - r below vanish.
      T r(1.0);
      if (t > 0) {
        r = Recall(s, t);
        // Called before s and d are updated, so the prediction rests only on the reviews before
        // this one. Past MaxSequence the state still moves on but is not scored.
        if (k < MaxSequence) scored(k, r, g > 1);
      }
      T next;
      if (g == 1) {
        T forget = Clamp(w[11] * pow(d, T(0.0) - w[12]) * (pow(s + T(1.0), w[13]) - T(1.0)) *
                             exp((T(1.0) - r) * w[14]),
                         SMin, SMax);
        // A failed review can't raise stability: the old value caps the new one.
        next = Min(Clamp(s, SMin, SMax), forget);
      } else if (t == 0) {
        next = s;  // no growth on the day of the last review
      } else {
        // Growth is a product that shrinks as difficulty nears 11 and is zero when recall was
        // certain. The lower the predicted recall at a pass, the larger the gain, for a positive
        // w[10].
        T grow = exp(w[8]) * (T(11.0) - d) * pow(s, T(0.0) - w[9]) *
                 (exp((T(1.0) - r) * w[10]) - T(1.0));
        if (g == 2) grow = grow * w[15];
        if (g == 4) grow = grow * w[16];
        next = Clamp(s * (T(1.0) + grow), SMin, SMax);
      }
      // Grade 3 adds nothing, 1 and 2 raise difficulty and 4 lowers it. The factor (10 - d) / 9
      // damps the move near the top: at d = 5.5, grade 1 adds 2 * w[6] * 0.5 = w[6], and at 10
      // nothing.
      T moved = d + T(-double(g - 3)) * w[6] * (T(10.0) - d) / T(9.0);
      // Drawn back by the share w[7] towards the starting difficulty of a card first graded 4.
      d = Clamp(w[7] * easyDifficulty + (T(1.0) - w[7]) * moved, 1, 10);
      // Stored last, since the branches above read the old stability more than once.
      s = next;
    }
  }
};

// The walk's own test for scoring, without running the model; a change to one must be made to the
// other.
bool Scored(const Card& card, std::size_t k, long beforeDay) {
  return k > 0 && k < MaxSequence && card[k].day < beforeDay && card[k].day > card[k - 1].day;
}

// A small fixed generator (splitmix64), the same on every platform.
struct Random {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

double CrossEntropy(double r, bool recalled) {
  // Keeps both logarithms finite: a certain but wrong prediction costs about 20.7 instead of
  // infinity.
  r = std::clamp(r, 1e-9, 1 - 1e-9);
  return recalled ? -std::log(r) : -std::log(1 - r);
}

}  // namespace

std::array<std::pair<double, double>, 21> Bounds() {
  return fsrs::WeightBounds;
}

Weights Clipped(const Weights& w) {
  const auto b = Bounds();
  Weights out;
  for (std::size_t i = 0; i < 21; ++i) out[i] = std::clamp(w[i], b[i].first, b[i].second);
  return out;
}

bool WithinBounds(const Weights& w) {
  // Asks the scheduler's own check, with its default retention, so that only the weights are in
  // question.
  return fsrs::Parameters::Validate(w, fsrs::Parameters{}.retention).parameters.has_value();
}

namespace {
std::size_t ScoredIn(const Card& c, long beforeDay) {
  std::size_t n = 0;
  for (std::size_t k = 1; k < c.size(); ++k) n += Scored(c, k, beforeDay);
  return n;
}
}  // namespace

std::size_t ScoredReviews(const std::vector<Card>& cards, long beforeDay) {
  std::size_t n = 0;
  for (const Card& c : cards) n += ScoredIn(c, beforeDay);
  return n;
}

Score Evaluate(const std::vector<Card>& cards, const Weights& w, long fromDay) {
  Walker<double> walker(w);
  // Predicted and observed recall summed per twentieth of predicted recall.
  std::array<double, 21> predicted{}, observed{}, count{};
  double loss = 0;
  Score score;
  for (const Card& card : cards) {
    walker.Walk(card, 1L << 40, [&](std::size_t k, double r, bool recalled) {
      // Earlier reviews are left out of the score, yet the walk has already let them shape the
      // card's state.
      if (card[k].day < fromDay) return;
      loss += CrossEntropy(r, recalled);
      // Rounded to the nearest twentieth, so 0 to 20 makes 21 bins: 0.93 * 20 = 18.6 falls in bin
      // 19.
      auto bin = static_cast<std::size_t>(std::lround(std::clamp(r, 0.0, 1.0) * 20));
      predicted[bin] += r;
      observed[bin] += recalled;
      count[bin] += 1;
      ++score.reviews;
    });
  }
  if (score.reviews == 0) return score;
  score.logLoss = loss / static_cast<double>(score.reviews);
  double sum = 0;
  for (std::size_t b = 0; b < 21; ++b)
    if (count[b] > 0) {
      double gap = (predicted[b] - observed[b]) / count[b];
      sum += gap * gap * count[b];
    }
  score.rmseBins = std::sqrt(sum / static_cast<double>(score.reviews));
  return score;
}

void ForEachPrediction(const std::vector<Card>& cards, const Weights& w,
                       const std::function<void(int, double, bool)>& each) {
  Walker<double> walker(w);
  for (const Card& card : cards)
    walker.Walk(card, 1L << 40, [&](std::size_t k, double r, bool recalled) {
      each(card[k].day - card[k - 1].day, r, recalled);
    });
}

LossTerms Loss(const std::vector<const Card*>& cards, const Weights& w, const Weights& start,
               double share, long beforeDay, const std::function<double(long)>& weightOfDay) {
  std::array<Dual, 21> wd;
  // Each weight enters as its own variable, so r.d[i] below is the slope of the predicted recall
  // by w[i].
  for (std::size_t i = 0; i < 21; ++i) wd[i] = Var(w[i], i);
  Walker<Dual> walker(wd);
  LossTerms out;
  for (const Card* card : cards) {
    walker.Walk(*card, beforeDay, [&](std::size_t k, const Dual& r, bool recalled) {
      const double weight = weightOfDay((*card)[k].day);
      // d(-log r) = -r'/r; d(-log(1 - r)) = r'/(1 - r).
      const double p = std::clamp(r.v, 1e-9, 1 - 1e-9);
      const double slope = recalled ? -1 / p : 1 / (1 - p);
      out.loss += weight * CrossEntropy(r.v, recalled);
      for (std::size_t i = 0; i < 21; ++i) out.gradient[i] += weight * slope * r.d[i];
      ++out.reviews;
    });
  }
  for (std::size_t i = 0; i < 21; ++i) {
    // A weight one Spread away from its start adds Gamma * share. The shares of an epoch's batches
    // sum to 1, so the pull counts once per epoch however many batches there are.
    const double gap = w[i] - start[i], scale = Gamma * share / (Spread[i] * Spread[i]);
    out.loss += scale * gap * gap;
    out.gradient[i] += 2 * scale * gap;
  }
  return out;
}

namespace {

// Initial stabilities brought in order and the missing ones filled in from
// those found, as the optimiser does.
std::array<double, 4> SmoothAndFill(std::array<double, 4> s, std::array<bool, 4> has,
                                    const std::array<double, 4>& count) {
  // Neighbouring grades come first, then those further apart, as each fix changes the values that
  // later pairs see.
  const int pairs[6][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 2}, {1, 3}, {0, 3}};
  for (const auto& p : pairs) {
    const auto a = static_cast<std::size_t>(p[0]), b = static_cast<std::size_t>(p[1]);
    // A higher first grade should not start with a lower stability. The value backed by more
    // reviews wins: 2 and 1 with counts 30 and 10 become 2 and 2; on equal counts the higher
    // grade's value is used.
    if (has[a] && has[b] && s[a] > s[b]) {
      if (count[a] > count[b])
        s[b] = s[a];
      else
        s[a] = s[b];
    }
  }
  // Gaps are filled on a log scale by two relations, r2 = r1^w1 * r3^(1 - w1) and r3 = r2^(1 - w2)
  // * r4^w2; the formulas below are these solved for what is missing. With r1 = 1 and r3 = 32, r2
  // = 32^0.4 = 4 and r4 = 4^(-2/3) * 32^(5/3) = 128, which the final clamp cuts to 100.
  const double w1 = 3.0 / 5.0, w2 = 3.0 / 5.0;
  int n = 0;
  for (bool h : has) n += h;
  auto P = [](double x, double y) { return std::pow(x, y); };
  if (n == 1) {
    std::size_t i = 0;
    while (!has[i]) ++i;
    // A single known value scales all four defaults by the same ratio, keeping their proportions.
    const double factor = s[i] / fsrs::DefaultWeights[i];
    for (std::size_t j = 0; j < 4; ++j) s[j] = fsrs::DefaultWeights[j] * factor;
  } else if (n == 2) {
    const bool h1 = has[0], h2 = has[1], h3 = has[2], h4 = has[3];
    double &r1 = s[0], &r2 = s[1], &r3 = s[2], &r4 = s[3];
    if (!h1 && !h2 && h3 && h4) {
      r2 = P(r3, 1 / (1 - w2)) * P(r4, 1 - 1 / (1 - w2));
      r1 = P(r2, 1 / w1) * P(r3, 1 - 1 / w1);
    } else if (!h1 && h2 && !h3 && h4) {
      r3 = P(r2, 1 - w2) * P(r4, w2);
      r1 = P(r2, 1 / w1) * P(r3, 1 - 1 / w1);
    } else if (!h1 && h2 && h3 && !h4) {
      r4 = P(r2, 1 - 1 / w2) * P(r3, 1 / w2);
      r1 = P(r2, 1 / w1) * P(r3, 1 - 1 / w1);
    } else if (h1 && !h2 && !h3 && h4) {
      const double k = w1 * -w2 + (w1 + w2);
      r2 = P(r1, w1 / k) * P(r4, 1 - w1 / k);
      r3 = P(r1, 1 - w2 / k) * P(r4, w2 / k);
    } else if (h1 && !h2 && h3 && !h4) {
      r2 = P(r1, w1) * P(r3, 1 - w1);
      r4 = P(r2, 1 - 1 / w2) * P(r3, 1 / w2);
    } else if (h1 && h2 && !h3 && !h4) {
      r3 = P(r1, 1 - 1 / (1 - w1)) * P(r2, 1 / (1 - w1));
      r4 = P(r2, 1 - 1 / w2) * P(r3, 1 / w2);
    }
  } else if (n == 3) {
    double &r1 = s[0], &r2 = s[1], &r3 = s[2], &r4 = s[3];
    if (!has[0])
      r1 = P(r2, 1 / w1) * P(r3, 1 - 1 / w1);
    else if (!has[1])
      r2 = P(r1, w1) * P(r3, 1 - w1);
    else if (!has[2])
      r3 = P(r2, 1 - w2) * P(r4, w2);
    else if (!has[3])
      r4 = P(r2, 1 - 1 / w2) * P(r3, 1 / w2);
  } else if (n == 0) {
    for (std::size_t j = 0; j < 4; ++j) s[j] = fsrs::DefaultWeights[j];
  }
  for (double& v : s) v = std::clamp(v, 0.1, 100.0);
  return s;
}

}  // namespace

Weights Pretrain(const std::vector<Card>& cards, long beforeDay) {
  // Per first grade: the second reviews by their gap, passed and count.
  std::array<std::map<int, std::pair<double, double>>, 4> groups;
  double passed = 0, all = 0;
  for (const Card& c : cards) {
    for (std::size_t k = 1; k < c.size(); ++k) {
      if (!Scored(c, k, beforeDay)) continue;
      passed += c[k].grade > 1;
      all += 1;
    }
    // A card whose second review fell on the first day joins no group, though its later scored
    // reviews still count in the average above.
    if (c.size() >= 2 && Scored(c, 1, beforeDay)) {
      auto& cell = groups[c[0].grade - 1u][c[1].day - c[0].day];
      cell.first += c[1].grade > 1;
      cell.second += 1;
    }
  }
  const double average = all > 0 ? passed / all : 0;
  const double decay = -fsrs::DefaultWeights[20];
  const double factor = std::pow(0.9, 1 / decay) - 1;
  std::array<double, 4> found{}, count{};
  std::array<bool, 4> has{};
  for (std::size_t g = 0; g < 4; ++g) {
    if (groups[g].empty()) continue;
    double n = 0;
    for (const auto& [t, cell] : groups[g]) n += cell.second;
    count[g] = n;
    // Cross-entropy of the recall curve against each gap's recall, weighted by the square root of
    // its count so that crowded gaps don't drown the rest. The last term pulls lightly towards the
    // default and matters most when data is scarce.
    auto loss = [&](double s) {
      double sum = 0;
      for (const auto& [t, cell] : groups[g]) {
        // The recall seen, smoothed towards the average (as if one more review).
        const double recall = (cell.first / cell.second * n + average) / (n + 1);
        const double r = std::pow(1 + factor * t / s, decay);
        sum += -(recall * std::log(r) + (1 - recall) * std::log(1 - r)) * std::sqrt(cell.second);
      }
      return sum + std::abs(s - fsrs::DefaultWeights[g]) / 16;
    };
    double low = 0.1, high = 100, best = 1;
    // Ternary search, which relies on the loss having a single dip: each round drops the third
    // beyond the worse point. From a width of 99.9 it takes about 51 rounds.
    for (int i = 0; high - low > 1.1920929e-07 && i < 1000; ++i) {
      const double a = low + (high - low) / 3, b = high - (high - low) / 3;
      if (loss(a) < loss(b))
        high = b;
      else
        low = a;
      best = (high + low) / 2;
    }
    found[g] = best;
    has[g] = true;
  }
  auto s = SmoothAndFill(found, has, count);
  Weights w = fsrs::DefaultWeights;
  for (std::size_t g = 0; g < 4; ++g) w[g] = s[g];
  return w;
}

Weights Fit(const std::vector<Card>& cards, long beforeDay,
            const std::function<void(const FitProgress&)>& progress) {
  const Weights start = Pretrain(cards, beforeDay);
  // The cards with something to learn from, and the weight of a review by
  // its day: later reviews count more (a quarter for the first, rising as
  // the cube of the share of reviews before it to the whole for the last).
  std::vector<const Card*> used;
  std::map<long, std::size_t> perDay;
  std::size_t total = 0;
  for (const Card& c : cards) {
    std::size_t n = 0;
    for (std::size_t k = 1; k < c.size(); ++k)
      if (Scored(c, k, beforeDay)) {
        ++perDay[c[k].day];
        ++n;
      }
    // Points into the caller's vector, which must stay unchanged during the fit.
    if (n > 0) used.push_back(&c);
    total += n;
  }
  if (total == 0) return start;
  std::vector<std::pair<long, double>> dayWeight;
  std::size_t before = 0;
  for (const auto& [day, n] : perDay) {
    const double share = static_cast<double>(before) / static_cast<double>(total);
    // All reviews of a day share one weight: with 500 of 1000 reviews before it, 0.25 + 0.75 *
    // 0.125 = 0.34375.
    dayWeight.emplace_back(day, 0.25 + 0.75 * share * share * share);
    before += n;
  }
  auto weightOfDay = [&](long day) {
    // The -1 sorts before any real weight, so the search lands on the day's own entry. The day
    // must be in the table, which holds for the days Walk scores.
    auto it = std::lower_bound(dayWeight.begin(), dayWeight.end(), std::make_pair(day, -1.0));
    return it->second;
  };

  Weights w = start, best = start, m{}, v{};
  double bestLoss = INFINITY;
  // Only an estimate, as batches end on whole cards: 1000 reviews count as 2 batches and 10 steps
  // over the epochs.
  const std::size_t batches = total / BatchReviews + 1;  // as the optimiser counts them
  const double steps = static_cast<double>(batches * Epochs);
  double step = 0;
  Random random{2023};
  const double beta1 = 0.9, beta2 = 0.999, epsilon = 1e-8;
  for (int epoch = 1; epoch <= Epochs; ++epoch) {
    // The cards in a new order each epoch (Fisher-Yates), in batches of
    // about BatchReviews scored reviews.
    for (std::size_t i = used.size(); i > 1; --i) std::swap(used[i - 1], used[random.Next() % i]);
    std::size_t at = 0, done = 0;
    std::vector<const Card*> batch;
    while (at < used.size()) {
      batch.clear();
      std::size_t n = 0;
      while (at < used.size() && n < BatchReviews) {
        batch.push_back(used[at]);
        n += ScoredIn(*used[at], beforeDay);
        ++at;
      }
      LossTerms terms = Loss(batch, w, start, static_cast<double>(n) / static_cast<double>(total),
                             beforeDay, weightOfDay);
      step += 1;
      // Cosine decay from just under LearningRate to 0: step 5 of 10 gives 0.02. The min keeps the
      // rate at 0, not rising again, if there are more steps than estimated.
      const double rate =
          LearningRate * 0.5 * (1 + std::cos(std::numbers::pi * std::min(step, steps) / steps));
      // Undoes the bias from averages that start at zero: at step 1, m is 0.1 * g and c1 is 0.1,
      // giving g again.
      const double c1 = 1 - std::pow(beta1, step), c2 = 1 - std::pow(beta2, step);
      for (std::size_t i = 0; i < 21; ++i) {
        if (Frozen(i)) continue;
        // A NaN or infinity let into m or v would stay there for all later steps.
        const double g = std::isfinite(terms.gradient[i]) ? terms.gradient[i] : 0;
        m[i] = beta1 * m[i] + (1 - beta1) * g;
        v[i] = beta2 * v[i] + (1 - beta2) * g * g;
        w[i] -= rate * (m[i] / c1) / (std::sqrt(v[i] / c2) + epsilon);
      }
      w = Clipped(w);
      done += n;
      if (progress) progress({epoch, Epochs, done, total});
    }
    // The whole set's loss after the epoch: the best epoch's weights are kept.
    double loss = Loss(used, w, start, 1.0, beforeDay, weightOfDay).loss;
    // A NaN loss fails this comparison, so such an epoch can't replace the best weights.
    if (loss < bestLoss) {
      bestLoss = loss;
      best = w;
    }
  }
  return best;
}

Outcome Optimize(const std::vector<Card>& cards,
                 const std::function<void(const std::string&, const FitProgress&)>& progress) {
  Outcome out;
  std::map<long, std::size_t> perDay;
  for (const Card& c : cards) {
    bool any = false;
    for (std::size_t k = 1; k < c.size(); ++k)
      if (Scored(c, k, 1L << 40)) {
        ++perDay[c[k].day];
        ++out.reviews;
        any = true;
      }
    out.cards += any;
  }
  out.enough = out.reviews >= MinimumReviews;
  if (!out.enough) return out;
  // The first day of the last fifth of the scored reviews.
  std::size_t seen = 0;
  // Whole days stay on one side of the split: of 1000 reviews, the later part starts at the first
  // day with 800 or more before it.
  for (const auto& [day, n] : perDay) {
    if (seen >= out.reviews * 4 / 5) {
      out.splitDay = day;
      break;
    }
    seen += n;
  }
  // Reached when the last day alone holds more than a fifth: with 300 of 500 reviews before it,
  // the loop finds no day, and the last one is taken.
  if (out.splitDay == 0) out.splitDay = perDay.rbegin()->first;
  auto stage = [&](const char* name) {
    // progress is captured by reference, so the returned callback is good only while Optimize
    // runs.
    return [&progress, name](const FitProgress& p) {
      if (progress) progress(name, p);
    };
  };
  // Fitted without the later part, so the comparison below is on reviews these weights have not
  // learnt from.
  Weights early = Fit(cards, out.splitDay, stage("fitting the earlier part"));
  out.defaults = Evaluate(cards, fsrs::DefaultWeights, out.splitDay);
  out.fitted = Evaluate(cards, early, out.splitDay);
  // A tie keeps the defaults, and so does a later part with no scored reviews.
  out.keep = out.fitted.reviews > 0 && out.fitted.logLoss < out.defaults.logLoss;
  if (!out.keep) return out;
  out.weights = Fit(cards, 1L << 40, stage("fitting all"));
  // Kept only what the scheduler will take back from the log.
  if (!WithinBounds(out.weights)) {
    out.keep = false;
    out.weights = fsrs::DefaultWeights;
  }
  return out;
}

}  // namespace kestrane::study::optimize
