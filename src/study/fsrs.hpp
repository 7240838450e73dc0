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

namespace kestrane::study::fsrs {

enum class Grade { Again = 1, Hard = 2, Good = 3, Easy = 4 };

inline constexpr std::array<double, 21> DefaultWeights = {
    0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001,  1.8722, 0.1666, 0.796,
    1.4835, 0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};

struct Parameters {
  std::array<double, 21> w = DefaultWeights;
  double retention = 0.9;  // desired retention, in (0, 1]
  int maximumInterval = 36500;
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
class Model {
 public:
  explicit Model(const Parameters& p = {});
  const Parameters& parameters() const { return p_; }
  Outcome Review(const Memory& m, int elapsedDays, Grade g) const;
  std::array<Outcome, 4> Preview(const Memory& m, int elapsedDays) const;
  double Retrievability(const Memory& m, int elapsedDays) const;

 private:
  struct Step;
  Step Start(const Memory& m, int t, bool recall) const;
  Memory Next(const Step& st, int g) const;
  double StabilityAfter(const Step& st, int g) const;
  int Interval(double stability) const;
  Parameters p_;
  const struct Maths* maths_;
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
