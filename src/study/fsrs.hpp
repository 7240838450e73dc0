// The FSRS-6 scheduler (default weights, no fuzz), in whole days: a card's
// memory is its stability (the days until recall falls to 90 %) and its
// difficulty (1-10); each grade gives the next memory and the interval in
// days until the card is due again. Pure functions, no clock, no files.
//
// Matched review for review with the reference scheduler (ts-fsrs 6.0.1 with
// enable_fuzz false and enable_short_term false: the long-term scheduler,
// where every grade, Again too, schedules whole days and a review on the day
// of the last one counts 0 days elapsed). tests/study/fsrs_vectors.tsv holds
// what the reference gives; tools/fsrs-vectors writes it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace kestrane::study::fsrs {

enum class Grade { Again = 1, Hard = 2, Good = 3, Easy = 4 };

inline constexpr std::size_t WeightCount = 21;
using Weights = std::array<double, WeightCount>;

inline constexpr Weights DefaultWeights = {0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194,
                                           0.001,  1.8722, 0.1666, 0.796,  1.4835, 0.0614, 0.2629,
                                           1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};

// The optimiser's bounds for each weight, both ends allowed.
inline constexpr std::array<std::pair<double, double>, WeightCount> WeightBounds = {{
    {0.001, 100},  {0.001, 100},  {0.001, 100}, {0.001, 100}, {1, 10},      {0.001, 4},
    {0.001, 4},    {0.001, 0.75}, {0, 4.5},     {0, 0.8},     {0.001, 3.5}, {0.001, 5},
    {0.001, 0.25}, {0.001, 0.9},  {0, 4},       {0, 1},       {1, 6},       {0, 2},
    {0, 2},        {0, 0.8},      {0.1, 0.8},
}};
// The desired retention a person may choose, both ends allowed.
inline constexpr double MinRetention = 0.5, MaxRetention = 0.99;
inline constexpr int MaxInterval = 36500;

// Parameters checked (see Parameters::Validate): the parameters when sound,
// else what is wrong with them.
struct CheckedParameters;

struct Parameters {
  Weights w = DefaultWeights;
  double retention = 0.9;  // desired retention
  int maximumInterval = MaxInterval;

  // Parameters from outside (a stored line, the optimiser's fit): exactly
  // WeightCount weights, each finite and within its bound; the retention
  // within [MinRetention, MaxRetention]; the maximum interval 1 to
  // MaxInterval days.
  static CheckedParameters Validate(std::span<const double> weights, double retention,
                                    int maximumInterval = MaxInterval);
};

struct CheckedParameters {
  std::optional<Parameters> parameters;
  std::string problem;  // "" when sound
};

// A card never reviewed has stability and difficulty 0.
struct Memory {
  double stability = 0;
  double difficulty = 0;
  bool IsNew() const { return stability == 0 && difficulty == 0; }
};

struct Outcome {
  Memory memory;
  int interval = 0;  // days until due
};

// The scheduler for one set of parameters, its constants worked out once:
// what Preview and Review do, for replaying a long log.
//
// One function per formula of the published scheduler, named as the
// reference implementations name them. The same-day (short-term) stability
// is not among them: this scheduler is the long-term one.
class Model {
 public:
  explicit Model(const Parameters& p = {});
  const Parameters& parameters() const { return p_; }
  Outcome Review(const Memory& m, int elapsedDays, Grade g) const;
  std::array<Outcome, 4> Preview(const Memory& m, int elapsedDays) const;
  double Retrievability(const Memory& m, int elapsedDays) const;

  // A new card's first memory.
  double init_stability(Grade g) const;
  double init_difficulty(Grade g) const;
  // The difficulty after a review: the grade's step, damped as the
  // difficulty nears 10, then pulled back towards Easy's first difficulty.
  double next_difficulty(double d, Grade g) const;
  static double linear_damping(double delta, double d);
  double mean_reversion(double init, double current) const;
  // The forgetting curve: the probability of recall `t` days after a
  // review that left stability `s`.
  double forgetting_curve(int t, double s) const;
  // The stability after a review that was recalled, from the growth the
  // grades share (recall_growth) and the grade's own factor.
  double recall_growth(double d, double s, double r) const;
  double stability_after_success(double s, double growth, Grade g) const;
  // The stability after a lapse (never above the stability before it).
  double stability_after_failure(double d, double s, double r) const;
  // The days until recall falls to the desired retention, 1 to the maximum.
  int next_interval(double s) const;

 private:
  struct Step;
  Step Start(const Memory& m, int t, bool recall) const;
  Memory Next(const Step& st, Grade g) const;
  double StabilityAfter(const Step& st, Grade g) const;
  Parameters p_;
  double decay_, factor_, retentionTerm_, easyDifficulty_, expW8_;
};

// What each grade (Again, Hard, Good, Easy: index grade - 1) would give a card
// reviewed `elapsedDays` calendar days after its last review (ignored for a
// new card). The intervals rise with the grade, at least a day apart.
std::array<Outcome, 4> Preview(const Parameters& p, const Memory& m, int elapsedDays);
Outcome Review(const Parameters& p, const Memory& m, int elapsedDays, Grade g);

// The probability of recall `elapsedDays` after the last review.
double Retrievability(const Parameters& p, const Memory& m, int elapsedDays);

}  // namespace kestrane::study::fsrs
