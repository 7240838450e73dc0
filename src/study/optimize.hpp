// Fitting the scheduler's 21 weights to a person's own grades.
//
// The fit follows the published FSRS optimiser: the four initial stabilities
// first, from each card's first grade and how the second review went
// ("pretrain"), then every other weight by Adam over each card's whole
// sequence of reviews, the weights clamped to the optimiser's bounds after
// every step. The memory model is the scheduler's own (short-term off: a
// review on the day of the last one neither grows the stability nor is
// scored). Gradients are exact: a forward-mode dual number carries the
// derivative by every weight through each review.
//
// Deterministic: the same histories give the same weights, bit for bit.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "study/fsrs.hpp"

namespace kestrane::study::optimize {

using Weights = fsrs::Weights;

// One grade of a card: the calendar day (DayNumber) and the grade 1-4.
struct Review {
  std::int32_t day;
  std::uint8_t grade;
};
// Each card's reviews, in the order given.
using Card = std::vector<Review>;

// The optimiser's bounds for each weight, and the weights brought inside them.
std::array<std::pair<double, double>, 21> Bounds();
Weights Clipped(const Weights& w);
bool WithinBounds(const Weights& w);

// What one set of weights scores on the reviews that are scored: every review
// after a card's first that comes a day or more after the one before it,
// from the day `fromDay` on. Log loss is the mean cross-entropy of recall;
// RMSE(bins) the root mean square gap between predicted and observed recall,
// the reviews binned by predicted recall in twentieths.
struct Score {
  double logLoss = 0;
  double rmseBins = 0;
  std::size_t reviews = 0;
};
Score Evaluate(const std::vector<Card>& cards, const Weights& w, long fromDay = -(1L << 40));

// The loss Adam minimises over `cards` (only reviews before `beforeDay`),
// and its gradient by every weight: the recency-weighted cross-entropy summed
// over the scored reviews, plus the pull towards `start` in proportion to
// `share` of the scored reviews. For the tests and for Fit.
struct LossTerms {
  double loss = 0;
  Weights gradient{};
  std::size_t reviews = 0;
};
LossTerms Loss(const std::vector<const Card*>& cards, const Weights& w, const Weights& start,
               double share, long beforeDay, const std::function<double(long)>& weightOfDay);

// The initial stabilities from first and second reviews (those before
// `beforeDay`); the other weights are the defaults.
Weights Pretrain(const std::vector<Card>& cards, long beforeDay = 1L << 40);

struct FitProgress {
  int epoch = 0, epochs = 0;
  std::size_t done = 0, total = 0;  // scored reviews stepped over in this epoch
};
// The whole fit on the reviews before `beforeDay`.
Weights Fit(const std::vector<Card>& cards, long beforeDay = 1L << 40,
            const std::function<void(const FitProgress&)>& progress = {});

// Reviews a fit needs at least: below it the defaults are kept.
inline constexpr std::size_t MinimumReviews = 400;

// What `kestrane optimize` decides: a time-ordered split (fit on the earlier
// four fifths of the scored reviews, both sets scored on the rest), then,
// when the fit scores better, the weights refitted on everything.
struct Outcome {
  std::size_t cards = 0, reviews = 0;  // cards with a scored review, and those reviews
  bool enough = false;                 // at least MinimumReviews
  long splitDay = 0;
  Score defaults, fitted;  // on the later part
  bool keep = false;
  Weights weights = fsrs::DefaultWeights;  // what was kept
};
Outcome Optimize(
    const std::vector<Card>& cards,
    const std::function<void(const std::string& stage, const FitProgress&)>& progress = {});

// Scored reviews of `cards`: those a fit learns from.
std::size_t ScoredReviews(const std::vector<Card>& cards, long beforeDay = 1L << 40);

// Every scored review with the recall `w` predicts for it: the days since
// the review before, the prediction and whether it was recalled.
void ForEachPrediction(const std::vector<Card>& cards, const Weights& w,
                       const std::function<void(int days, double predicted, bool recalled)>& each);

// The cards of the review log at `path` (of the PAKs named, every PAK when
// none is), each card's grades by day; the grade lines taken and the lines
// that were neither a grade nor parameters.
struct LogHistory {
  std::vector<Card> cards;
  std::size_t grades = 0, damaged = 0;
};
LogHistory CardsOfLog(const std::string& path, const std::set<std::string>& paks = {});

}  // namespace kestrane::study::optimize
