// The scheduler against the table the reference scheduler wrote
// (tools/fsrs-vectors): every interval exactly, stability and difficulty to
// four decimals, review after review of each sequence.
#include "study/fsrs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrane::study::fsrs {
namespace {

// Runs the scheduler over a table of recorded reviews, then checks it against itself and tests the
// bounds on its parameters. ReadTable turns each data line into a Row, and two tests walk the rows
// in file order, starting a blank Memory whenever the sequence number changes, so the rows of a
// sequence must lie together and in step order. One of them takes each next state from the table,
// the other from the module's own result. The remaining tests need no table: they compare grades
// with each other, Review with Preview, and Validate's messages with expected text.
struct Row {
  int sequence, step;
  double retention;
  int elapsed, grade, interval;
  double stability, difficulty;
  std::string kind;
};

std::vector<Row> ReadTable() {
  std::ifstream in(std::string(KESTRANE_SOURCE_DIR) + "/tests/study/fsrs_vectors.tsv");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    Row r;
    f >> r.sequence >> r.step >> r.retention >> r.elapsed >> r.grade >> r.interval >> r.stability >>
        r.difficulty >> r.kind;
    // A short or garbled row fails the test here but is still kept, so reading goes on and each
    // bad line is named.
    if (!f) ADD_FAILURE() << "unreadable row: " << line;
    rows.push_back(r);
  }
  return rows;
}

TEST(Fsrs, MatchesTheReferenceSchedulerReviewForReview) {
  auto rows = ReadTable();
  std::set<int> sequences, grades;
  std::set<std::string> kinds;
  Memory m;
  int current = 0;
  for (const auto& r : rows) {
    if (r.sequence != current) {
      current = r.sequence;
      m = Memory{};
      ASSERT_EQ(r.step, 1);
    }
    Parameters p;
    p.retention = r.retention;
    Outcome o = Review(p, m, r.elapsed, static_cast<Grade>(r.grade));
    SCOPED_TRACE("sequence " + std::to_string(r.sequence) + " step " + std::to_string(r.step));
    EXPECT_EQ(o.interval, r.interval);
    // Half a unit of the fourth decimal: a table value of 2.3065 accepts about 2.30645 to 2.30655.
    EXPECT_NEAR(o.memory.stability, r.stability, 5e-5);
    EXPECT_NEAR(o.memory.difficulty, r.difficulty, 5e-5);
    // Restarting from the table keeps an error in one step from spreading into the rows after it.
    m = Memory{r.stability, r.difficulty};  // each step from the reference's state
    sequences.insert(r.sequence);
    grades.insert(r.grade);
    kinds.insert(r.kind);
  }
  // Guards against passing on too little data: a table that failed to open gives no rows, and the
  // loop above would check nothing.
  EXPECT_GE(sequences.size(), 200u);
  EXPECT_EQ(grades, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(kinds, (std::set<std::string>{"new", "early", "on-time", "late", "same-day"}));
}

// Chained on its own state the module stays on the reference's track too.
TEST(Fsrs, ChainedOnItsOwnStateStaysOnTheReference) {
  auto rows = ReadTable();
  Memory m;
  int current = 0;
  for (const auto& r : rows) {
    if (r.sequence != current) current = r.sequence, m = Memory{};
    Parameters p;
    p.retention = r.retention;
    Outcome o = Review(p, m, r.elapsed, static_cast<Grade>(r.grade));
    // Stops at the first mismatch, since later steps build on this state. Only intervals are
    // compared, as unrounded state may drift from the table's decimals.
    ASSERT_EQ(o.interval, r.interval) << "sequence " << r.sequence << " step " << r.step;
    m = o.memory;
  }
}

TEST(Fsrs, PreviewIntervalsRiseWithTheGrade) {
  Parameters p;
  for (Memory m : {Memory{}, Memory{0.3, 9.5}, Memory{40, 5}, Memory{900, 1}}) {
    auto all = Preview(p, m, 3);
    for (int g = 1; g < 4; ++g) EXPECT_GT(all[g].interval, all[g - 1].interval);
    // The intervals were just shown to rise, so bounding the last one bounds all four.
    EXPECT_LE(all[3].interval, p.maximumInterval);
  }
}

// Review works out only what the grade given needs; it must agree with the
// whole Preview everywhere, the chain of intervals between grades included.
TEST(Fsrs, ReviewAgreesWithPreviewEverywhere) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(0, 1);
  for (double retention : {0.9, 0.7, 0.97}) {
    Parameters p;
    p.retention = retention;
    Model model(p);
    for (int i = 0; i < 20000; ++i) {
      // Stability is drawn evenly on a log scale, from about 0.0025 to 403 days, so short and long
      // memories are equally common; difficulty runs from 1 to 10.
      Memory m{std::exp(unit(rng) * 12 - 6), 1 + 9 * unit(rng)};
      if (i % 50 == 0) m = Memory{};
      // Two draws multiplied lean towards early reviews: stability 40 with draws of 0.5 and 0.5
      // gives 30 days. Below a stability of one third the result truncates to 0, a same-day
      // review.
      int elapsed = static_cast<int>(unit(rng) * unit(rng) * 3 * m.stability);
      auto all = model.Preview(m, elapsed);
      for (int g = 1; g <= 4; ++g) {
        Outcome o = model.Review(m, elapsed, static_cast<Grade>(g));
        const Outcome& want = all[static_cast<std::size_t>(g - 1)];
        ASSERT_EQ(o.interval, want.interval) << m.stability << " " << m.difficulty << " " << g;
        // Exact equality, not nearness: both paths must do the same arithmetic.
        ASSERT_EQ(o.memory.stability, want.memory.stability);
        ASSERT_EQ(o.memory.difficulty, want.memory.difficulty);
      }
    }
  }
}

// Parameters from a file or a fit are taken only whole and within bounds;
// the message names what is wrong.
TEST(Fsrs, ValidateTakesOnlySoundParameters) {
  const Weights d = DefaultWeights;
  // Changes one weight of a sound set, so a refusal can only be about that weight.
  auto with = [&](std::size_t i, double x) {
    std::vector<double> w(d.begin(), d.end());
    w[i] = x;
    return w;
  };
  // Comparisons with nan are false, so a check that only asks whether a value is too low or too
  // high would let it through.
  const double nan = std::nan(""), inf = INFINITY;
  struct Case {
    std::vector<double> weights;
    double retention;
    int maximumInterval;
    const char* problem;  // "" when sound
  };
  const Case cases[] = {
      {{d.begin(), d.end()}, 0.9, 36500, ""},
      {with(0, 0.001), 0.5, 1, ""},      // the lower ends
      {with(13, 0.9), 0.99, 36500, ""},  // the upper ends
      {with(20, 0.8), 0.9, 36500, ""},
      {{d.begin(), d.end() - 1}, 0.9, 36500, "20 weights, not 21"},
      {{}, 0.9, 36500, "0 weights, not 21"},
      {with(0, 0.0009), 0.9, 36500, "weight 0 is 0.0009, not within 0.001 to 100"},
      {with(13, 0.9001), 0.9, 36500, "weight 13 is 0.9001, not within 0.001 to 0.9"},
      {with(16, nan), 0.9, 36500, "weight 16 is nan"},
      {with(4, inf), 0.9, 36500, "weight 4 is inf"},
      {with(20, 0.05), 0.9, 36500, "weight 20 is 0.05"},
      {{d.begin(), d.end()}, 0.49, 36500, "the retention is 0.49, not within 0.5 to 0.99"},
      {{d.begin(), d.end()}, 1, 36500, "the retention is 1,"},
      {{d.begin(), d.end()}, nan, 36500, "the retention is nan"},
      {{d.begin(), d.end()}, 0.9, 0, "the maximum interval is 0 days, not within 1 to 36500"},
      {{d.begin(), d.end()}, 0.9, 36501, "the maximum interval is 36501 days"},
  };
  for (const Case& c : cases) {
    auto checked = Parameters::Validate(c.weights, c.retention, c.maximumInterval);
    SCOPED_TRACE(c.problem);
    if (*c.problem == 0) {
      ASSERT_TRUE(checked.parameters) << checked.problem;
      EXPECT_EQ(checked.problem, "");
      EXPECT_TRUE(std::equal(c.weights.begin(), c.weights.end(), checked.parameters->w.begin()));
      EXPECT_EQ(checked.parameters->retention, c.retention);
      EXPECT_EQ(checked.parameters->maximumInterval, c.maximumInterval);
    } else {
      EXPECT_FALSE(checked.parameters);
      // The expected text need only begin the message.
      EXPECT_EQ(checked.problem.rfind(c.problem, 0), 0u) << checked.problem;
    }
  }
}

}  // namespace
}  // namespace kestrane::study::fsrs
