// What a step that can fail gives back: the value it made, or the Problem
// that stopped it. The caller passes a Problem up unchanged until the one
// place that turns it into a message and an exit code.
//
// tl::expected (Debian libexpected-dev) is std::expected for a library
// that lacks <expected> in C++20 mode; the names below are the only ones
// the program uses, so moving to std::expected is a change of this file.
#pragma once

#include <string>
#include <tl/expected.hpp>
#include <utility>

namespace kestrane::console {

struct Problem {
  enum class Kind {
    Usage,   // the command line is wrong: say so with the command's usage
    Failed,  // the work could not be done
  };
  Kind kind = Kind::Failed;
  std::string what;  // "unknown option --bogus", "REVIEW.DAT: Permission denied"
};

template <typename T>
using Expected = tl::expected<T, Problem>;

inline tl::unexpected<Problem> UsageProblem(std::string what) {
  return tl::unexpected<Problem>(Problem{Problem::Kind::Usage, std::move(what)});
}
inline tl::unexpected<Problem> WorkProblem(std::string what) {
  return tl::unexpected<Problem>(Problem{Problem::Kind::Failed, std::move(what)});
}

}  // namespace kestrane::console
