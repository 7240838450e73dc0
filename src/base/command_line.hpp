// The words after a command's name, read against the options it declares:
// the one reader of options every command shares.
//
//   --format text   --format=text   -o OUT   --type   --type=words   --   -
//
// An option either stands alone, takes the next word (or what follows
// "="), or takes a value only after "=" (--type, --type=words). "--" ends
// the options; "-" and words not starting with "-" are positional.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/problem.hpp"

namespace kestrane::console {

enum class Takes {
  Nothing,      // --force
  Value,        // --format text, --format=text
  JoinedValue,  // --type, --type=words (never the next word)
};

struct Option {
  std::string_view name;  // "--output"
  Takes takes = Takes::Nothing;
  std::string_view alias = {};  // "-o"
  // What a missing value is called: "--svg needs a file name".
  std::string_view needs = "a value";
};

struct Args {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name (never the alias), value
  std::vector<std::string> given;                            // the words as they came

  bool Has(std::string_view name) const;
  // The last value given to `name`.
  std::optional<std::string> Value(std::string_view name) const;
};

// "unknown option --bogus", "--format needs a value": a usage problem.
Expected<Args> ParseOptions(std::span<const Option> options, const std::vector<std::string>& words);

}  // namespace kestrane::console
