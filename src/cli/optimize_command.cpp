/*
 * Fits the scheduler's weights to the grades in the review log, records the outcome as a new
 * parameters line in that same log, and renders recall against prediction as a chart or as CSV.
 * OptimizeCommand deals with help and unreadable options, then hands over to Optimize, which
 * checks the values before it reads or appends anything. Bad usage gives 2, too few reviews 1, and
 * the other outcomes 0. RetentionCurve is a separate path: it sorts predictions into buckets of
 * days, and the chart and CSV functions print those rows.
 */
#include "cli/optimize_command.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <optional>
#include <set>
#include <sstream>

#include "base/failure.hpp"
#include "cli/command_kit.hpp"
#include "study/review_log.hpp"
#include "study/schedule.hpp"
#include "study/session.hpp"

namespace kestrane::cli {

namespace {

std::string Fixed(double x, int places) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(places) << x;
  return s.str();
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "2026-12-25 06:20 UTC" of a recorded instant.
std::string InstantText(const std::string& instant) {
  // Takes the date from positions 0 to 9 and hours and minutes from 11 to 15, dropping seconds.
  // The instant must have at least 11 characters, or the second substr throws.
  return instant.substr(0, 10) + " " + instant.substr(11, 5) + " UTC";
}

std::string WeightsText(const study::optimize::Weights& w) {
  std::string out;
  for (std::size_t i = 0; i < w.size(); ++i) out += (i ? " " : "") + Fixed(w[i], 4);
  return out;
}

}  // namespace

// The retention printed is the caller's, not the one stored in the newest line. Without a newest
// line there is no "in use since" to give.
std::string ParametersText(const study::ParametersInUse& in, double retention) {
  const std::string tail = "; retention " + Fixed(retention, 2) + ".\n";
  if (!in.newest) return "Parameters: the defaults" + tail;
  const auto& p = *in.newest;
  // An exact comparison, so a recorded line that holds the default weights is still called the
  // defaults, with its date.
  bool defaults = p.parameters.w == study::fsrs::DefaultWeights;
  std::string what = defaults ? "the defaults" : "fitted to this history by kestrane optimize";
  return "Parameters: " + what + ", in use since " + InstantText(p.instant) + tail;
}

int OptimizeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    console::FileSystem& fs, std::time_t now, bool progress) {
  // Looked for before parsing, so help is given even when other words on the line would be
  // refused.
  if (std::find(args.begin(), args.end(), "--help") != args.end() ||
      std::find(args.begin(), args.end(), "-h") != args.end()) {
    out << internal::CommandHelp("optimize");
    return 0;
  }
  console::Expected<console::Args> a = console::ParseOptions(OptimizeOptions, args);
  if (!a) {
    err << "kestrane: optimize: " << a.error().what << "\n" << internal::UsageTail("optimize");
    return 2;
  }
  return Optimize(*a, out, err, fs, now, progress);
}

int Optimize(const console::Args& a, std::ostream& out, std::ostream& err, console::FileSystem& fs,
             std::time_t now, bool progress) {
  // Stays empty when the option is absent. The end of the function needs to tell that apart from a
  // value carried over from the log.
  std::optional<double> retention;
  std::set<std::string> paks;
  std::string bad;
  if (auto value = a.Value("--retention")) {
    char* end = nullptr;
    const double v = std::strtod(value->c_str(), &end);
    // The whole text must be a number: "0.9x" stops at the x and is refused, and an empty value
    // needs its own test because strtod then ends on the terminator. Writing the range as a
    // negation also refuses "nan", for which both comparisons are false.
    if (value->empty() || *end != '\0' || !(v >= 0.5 && v <= 0.99))
      bad = "--retention takes a fraction from 0.5 to 0.99 (0.9 keeps 90 %), not " + *value;
    retention = v;
  }
  // A set of keys, so names that come to the same key count once.
  for (const auto& name : a.positional) paks.insert(study::PakKey(name));
  const bool reset = a.Has("--reset");
  if (bad.empty() && reset && !paks.empty()) bad = "--reset takes no PAK names";
  if (!bad.empty()) {
    err << "kestrane: optimize: " << bad << "\n" << internal::UsageTail("optimize");
    return 2;
  }
  const std::string log = fs.PathOf(study::ReviewLogName);
  study::ParametersInUse in = study::ReadParameters(log);
  err << study::IgnoredNote("optimize", in.ignored);
  study::ParametersLine line;
  line.instant = study::UtcInstant(now);
  // The option wins, then the retention last recorded, then 0.9. A fit or a reset without
  // --retention therefore keeps an earlier choice such as 0.85.
  line.parameters.retention = retention   ? *retention
                              : in.newest ? in.newest->parameters.retention
                                          : 0.9;
  // Resetting appends a line with the weights ParametersLine starts with. It returns before the
  // history is read, so no fit is run.
  if (reset) {
    line.source = "reset";
    study::AppendParameters(log, line);
    out << "Parameters reset to the defaults (retention " << Fixed(line.parameters.retention, 2)
        << "), recorded in " << study::ReviewLogName << ".\n";
    return 0;
  }

  auto history = study::optimize::CardsOfLog(log, paks);
  if (history.damaged)
    err << "kestrane: optimize: " << study::ReviewLogName << ": skipped " << history.damaged
        << " damaged " << (history.damaged == 1 ? "line" : "lines") << "\n";
  // While it works, on a terminal: the stage, the epoch and how far into it.
  int shown = -1;
  auto report = [&](const std::string& stage, const study::optimize::FitProgress& p) {
    if (!progress) return;
    int percent = p.total ? static_cast<int>(100 * p.done / p.total) : 100;
    // Pass and percentage in one number, so the line is redrawn only when one of them changes:
    // pass 3 at 45 % gives 3045. The percentage needs less than the 1000 set aside for it.
    int at = p.epoch * 1000 + percent;
    if (at == shown) return;
    shown = at;
    // Returns to the start of the line and clears what is left of a longer text. The flush is
    // needed because no newline ends it.
    err << "\r" << stage << ": pass " << p.epoch << " of " << p.epochs << ", " << std::setw(3)
        << percent << " %\x1b[K" << std::flush;
  };
  study::optimize::Outcome o = study::optimize::Optimize(history.cards, report);
  if (progress && shown >= 0) err << "\r\x1b[K" << std::flush;

  out << "Used " << Plural(o.reviews, "review", "reviews") << " of "
      << Plural(o.cards, "card", "cards") << " (of " << Plural(history.grades, "grade", "grades")
      << " in " << study::ReviewLogName
      << "; a card's first grade and a review on the day of the one before teach nothing).\n";
  // Leaves before anything is appended, so a --retention given along with too few reviews is not
  // recorded either.
  if (!o.enough) {
    out << "A fit needs at least " << study::optimize::MinimumReviews
        << " such reviews: " << study::optimize::MinimumReviews - o.reviews
        << " more. Nothing changed.\n";
    return 1;
  }
  out << "Fitted on the reviews before " << study::DayText(o.splitDay) << ", scored on the "
      << Plural(o.fitted.reviews, "review", "reviews") << " from then on:\n"
      << "             LOG LOSS  RMSE(BINS)\n"
      << "  defaults   " << std::setw(8) << Fixed(o.defaults.logLoss, 4) << "  " << std::setw(10)
      << Fixed(o.defaults.rmseBins, 4) << "\n"
      << "  fitted     " << std::setw(8) << Fixed(o.fitted.logLoss, 4) << "  " << std::setw(10)
      << Fixed(o.fitted.rmseBins, 4) << "\n";
  if (o.keep) {
    // The retention was settled above, so just the weights and the source are filled in here.
    line.parameters.w = o.weights;
    line.source = "optimize";
    study::AppendParameters(log, line);
    out << "Kept the fitted parameters, refitted on every review and recorded in "
        << study::ReviewLogName << " (retention " << Fixed(line.parameters.retention, 2)
        << "); study, due and progress use them from now on:\n  " << WeightsText(o.weights) << "\n";
    return 0;
  }
  out << "Kept the parameters in use: the fitted ones scored no better than the defaults.\n";
  if (retention) {
    // A parameters line carries weights and retention together. Without this copy, a change of
    // retention would also replace the weights in use.
    if (in.newest) line.parameters.w = in.newest->parameters.w;
    line.source = "retention";
    study::AppendParameters(log, line);
    out << "Recorded the retention " << Fixed(*retention, 2) << " in " << study::ReviewLogName
        << ".\n";
  }
  return 0;
}

std::vector<CurveRow> RetentionCurve(const std::vector<study::optimize::Card>& cards,
                                     const study::optimize::Weights& w) {
  // The ranges include both ends and follow on without gaps. An interval below one day fits no row
  // and is left out.
  std::vector<CurveRow> rows = {{1, 1},   {2, 2},   {3, 4},    {5, 7},     {8, 14},
                                {15, 30}, {31, 60}, {61, 120}, {121, 365}, {366, 0}};
  study::optimize::ForEachPrediction(cards, w, [&](int days, double predicted, bool recalled) {
    for (CurveRow& r : rows)
      if (days >= r.from && (r.to == 0 || days <= r.to)) {
        ++r.reviews;
        r.predicted += predicted;
        // Adds 1 or 0, so until the division below this is a count: 3 recalled of 4 reviews
        // becomes 0.75.
        r.recalled += recalled;
        return;
      }
  });
  // Turns the sums into means. Rows without reviews stay at zero rather than divide by it.
  for (CurveRow& r : rows)
    if (r.reviews) {
      r.predicted /= static_cast<double>(r.reviews);
      r.recalled /= static_cast<double>(r.reviews);
    }
  return rows;
}

namespace {
// The open row starting at 366 reads "over 365", a single day reads "2", and others read like
// "3-4".
std::string DaysText(const CurveRow& r) {
  if (r.to == 0) return "over " + std::to_string(r.from - 1);
  if (r.from == r.to) return std::to_string(r.from);
  return std::to_string(r.from) + "-" + std::to_string(r.to);
}
}  // namespace

std::string RetentionCurveChart(const std::vector<CurveRow>& rows) {
  constexpr int Width = 50;  // 2 % a column
  std::ostringstream out;
  std::size_t all = 0;
  for (const auto& r : rows) all += r.reviews;
  if (all == 0) return "No reviews a day or more after the one before yet.\n";
  out << "Recall by days since the review before: █ recalled, │ predicted\n"
      << "DAYS        REVIEWS  PREDICTED  RECALLED\n";
  for (const auto& r : rows) {
    if (!r.reviews) continue;
    out << std::left << std::setw(10) << DaysText(r) << std::right << std::setw(9) << r.reviews
        << std::setw(10) << Fixed(100 * r.predicted, 1) << "%" << std::setw(9)
        << Fixed(100 * r.recalled, 1) << "%  ";
    const long filled = std::lround(r.recalled * Width);
    // Held to the last column, since a prediction of 1.0 would round to 50, outside the bar. With
    // 0.9 recalled and 0.92 predicted, columns 0 to 44 are filled and the mark stands at 46; where
    // both fall together the mark replaces the block.
    const long mark = std::min<long>(Width - 1, std::lround(r.predicted * Width));
    for (long i = 0; i < Width; ++i) out << (i == mark ? "│" : i < filled ? "█" : "·");
    out << "\n";
  }
  return out.str();
}

// Unlike the chart, this keeps rows without reviews and gives fractions, not percentages. The open
// row leaves days_to blank.
std::string RetentionCurveCsv(const std::vector<CurveRow>& rows) {
  std::ostringstream out;
  out << "days_from,days_to,reviews,predicted,recalled\n";
  for (const auto& r : rows)
    out << r.from << "," << (r.to ? std::to_string(r.to) : "") << "," << r.reviews << ","
        << Fixed(r.predicted, 4) << "," << Fixed(r.recalled, 4) << "\n";
  return out.str();
}

}  // namespace kestrane::cli
