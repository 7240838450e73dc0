// The optimiser: its gradients against finite differences, its bounds, its
// determinism and its refusal of a short history; and its fits against the
// table the reference optimiser wrote (tools/fsrs-optimizer) for the same
// simulated histories.
#include "study/optimize.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kestrane::study::optimize {
namespace {

std::string Dir() {
  return std::string(KESTRANE_SOURCE_DIR) + "/tests/study/optimizer/";
}

std::vector<Card> ReadHistory(const std::string& name) {
  std::ifstream in(Dir() + name + ".tsv");
  std::map<int, Card> byCard;
  int card = 0, day = 0, grade = 0;
  while (in >> card >> day >> grade)
    byCard[card].push_back({day, static_cast<std::uint8_t>(grade)});
  std::vector<Card> cards;
  for (auto& [id, c] : byCard) cards.push_back(std::move(c));
  EXPECT_FALSE(cards.empty()) << name;
  return cards;
}

// A row of the reference's table: its own figures by its evaluate(), and
// the plain mean log loss replaying each card through its scheduler, of its
// fit and of the defaults.
struct Reference {
  std::string name;
  double logLoss, rmse, defaultLogLoss, defaultRmse, replayed, defaultReplayed;
  Weights w;
};

std::vector<Reference> ReadReference() {
  std::ifstream in(Dir() + "reference.tsv");
  std::vector<Reference> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    Reference r;
    std::size_t reviews = 0, items = 0;
    std::string weights;
    f >> r.name >> reviews >> items >> r.logLoss >> r.rmse >> r.defaultLogLoss >> r.defaultRmse >>
        r.replayed >> r.defaultReplayed >> weights;
    std::istringstream ws(weights);
    std::string x;
    std::size_t n = 0;
    while (std::getline(ws, x, ',') && n < 21) r.w[n++] = std::stod(x);
    if (!f || n != 21) ADD_FAILURE() << "unreadable row: " << line;
    rows.push_back(r);
  }
  EXPECT_GE(rows.size(), 4u);
  return rows;
}

double DayWeight(long day) {
  return 0.5 + 0.001 * static_cast<double>(day % 100);
}

TEST(Optimize, GradientMatchesFiniteDifferences) {
  // Cards that take every branch: each grade, lapses, long gaps, a same-day
  // review, a difficulty driven to its bounds.
  std::vector<Card> cards = {
      {{0, 3}, {2, 3}, {9, 2}, {30, 1}, {31, 3}, {31, 3}, {40, 4}},
      {{0, 1}, {1, 1}, {2, 2}, {5, 4}, {20, 4}, {80, 3}},
      {{0, 4}, {10, 3}, {50, 1}, {52, 2}, {60, 3}},
      {{0, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {30, 3}},
  };
  std::vector<const Card*> all;
  for (const Card& c : cards) all.push_back(&c);
  Weights start = fsrs::DefaultWeights;
  Weights w = start;
  for (std::size_t i = 0; i < 21; ++i) w[i] *= 1.05;  // off the pull's minimum
  w = Clipped(w);
  LossTerms exact = Loss(all, w, start, 0.3, 1L << 40, DayWeight);
  EXPECT_GT(exact.reviews, 15u);
  for (std::size_t i = 0; i < 21; ++i) {
    const double h = 1e-6 * std::max(1.0, std::abs(w[i]));
    Weights up = w, down = w;
    up[i] += h;
    down[i] -= h;
    double numeric = (Loss(all, up, start, 0.3, 1L << 40, DayWeight).loss -
                      Loss(all, down, start, 0.3, 1L << 40, DayWeight).loss) /
                     (2 * h);
    EXPECT_NEAR(exact.gradient[i], numeric, 1e-5 * std::max(1.0, std::abs(numeric)))
        << "weight " << i;
  }
}

TEST(Optimize, BoundsAreKeptAndFitsStayWithinThem) {
  Weights wild;
  for (std::size_t i = 0; i < 21; ++i) wild[i] = i % 2 ? 1e6 : -1e6;
  Weights c = Clipped(wild);
  EXPECT_TRUE(WithinBounds(c));
  EXPECT_FALSE(WithinBounds(wild));
  EXPECT_TRUE(WithinBounds(fsrs::DefaultWeights));
  EXPECT_EQ(Clipped(fsrs::DefaultWeights), fsrs::DefaultWeights);
  EXPECT_DOUBLE_EQ(c[20], 0.1);
  EXPECT_DOUBLE_EQ(c[4], 1);
  EXPECT_DOUBLE_EQ(c[5], 4);
  Weights nan = fsrs::DefaultWeights;
  nan[9] = std::nan("");
  EXPECT_FALSE(WithinBounds(nan));
  EXPECT_TRUE(WithinBounds(Fit(ReadHistory("small-fast"))));
}

TEST(Optimize, TheSameHistoryGivesTheSameWeights) {
  auto cards = ReadHistory("small-fast");
  Weights a = Fit(cards), b = Fit(cards);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, fsrs::DefaultWeights);
}

TEST(Optimize, BelowTheMinimumNothingIsFitted) {
  auto cards = ReadHistory("small-fast");
  // Keep cards until just under the minimum of scored reviews.
  std::vector<Card> few;
  for (const Card& c : cards) {
    few.push_back(c);
    if (ScoredReviews(few) >= MinimumReviews) {
      few.pop_back();
      break;
    }
  }
  Outcome o = Optimize(few);
  EXPECT_FALSE(o.enough);
  EXPECT_FALSE(o.keep);
  EXPECT_LT(o.reviews, MinimumReviews);
  EXPECT_GT(o.reviews, MinimumReviews - 40);
  EXPECT_EQ(o.weights, fsrs::DefaultWeights);
}

// The model is the reference's own: its weights and the defaults score here
// what replaying the cards through the reference's scheduler scores. The fit
// reaches the reference's log loss within 1 % on each history; where it is
// kept it scores no worse than the defaults; the learner whose memory the
// defaults are keeps them. (The reference's evaluate() weighs and filters the
// reviews its own way: its figures are in the table but not compared.)
TEST(Optimize, FitsAsWellAsTheReference) {
  for (const Reference& ref : ReadReference()) {
    SCOPED_TRACE(ref.name);
    auto cards = ReadHistory(ref.name);
    Score defaults = Evaluate(cards, fsrs::DefaultWeights);
    Score theirs = Evaluate(cards, ref.w);
    EXPECT_NEAR(defaults.logLoss, ref.defaultReplayed, 1e-6);
    EXPECT_NEAR(theirs.logLoss, ref.replayed, 1e-6);
    Score mine = Evaluate(cards, Fit(cards));
    EXPECT_LE(mine.logLoss, theirs.logLoss * 1.01)
        << "reference " << theirs.logLoss << ", defaults " << defaults.logLoss;
    Outcome o = Optimize(cards);
    EXPECT_TRUE(o.enough);
    if (o.keep) {
      EXPECT_LT(o.fitted.logLoss, o.defaults.logLoss);
      EXPECT_LE(Evaluate(cards, o.weights).logLoss, defaults.logLoss);
    } else {
      EXPECT_EQ(o.weights, fsrs::DefaultWeights);
    }
    if (ref.name == "defaults") {
      EXPECT_FALSE(o.keep) << "the defaults are this learner's own";
    }
  }
}

}  // namespace
}  // namespace kestrane::study::optimize
