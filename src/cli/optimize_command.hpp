// kestrane optimize: the scheduler's parameters fitted to the grades of
// REVIEW.DAT and recorded there; and the retention curve progress draws
// from them (the recall they predict against the recall the log shows).
#pragma once

#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "base/command_line.hpp"
#include "storage/files.hpp"
#include "study/optimize.hpp"
#include "study/parameters_line.hpp"

namespace kestrane::cli {

inline constexpr console::Option OptimizeOptions[] = {
    {"--retention", console::Takes::Value},
    {"--reset"},
};

// `progress` is shown on `err` while fitting when it is a terminal.
int OptimizeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    console::FileSystem& fs, std::time_t now, bool progress);
// The same from the words read against OptimizeOptions.
int Optimize(const console::Args& args, std::ostream& out, std::ostream& err,
             console::FileSystem& fs, std::time_t now, bool progress);

// "Parameters: ..." which are in use, since when, and the retention
// scheduled for.
std::string ParametersText(const study::ParametersInUse& in, double retention);

// The scored reviews by the days since the review before, in buckets (1, 2,
// 3-4, 5-7, 8-14, 15-30, 31-60, 61-120, 121-365, over 365 days): how many,
// the mean recall predicted and the share recalled.
struct CurveRow {
  int from = 0, to = 0;  // days; `to` 0 for no end
  std::size_t reviews = 0;
  double predicted = 0, recalled = 0;  // fractions
};
std::vector<CurveRow> RetentionCurve(const std::vector<study::optimize::Card>& cards,
                                     const study::optimize::Weights& w);
std::string RetentionCurveChart(const std::vector<CurveRow>& rows);  // UTF-8, for a terminal
std::string RetentionCurveCsv(const std::vector<CurveRow>& rows);

}  // namespace kestrane::cli
