/*
 * Sorts a command's words into positional words and name/value pairs, checking them against the
 * options table the caller passes. ParseOptions keeps the options in the order given and stores
 * them under their full name, so Has and Value must be asked for that name and not for an alias.
 * The first word that does not fit ends the parse with a usage problem.
 */
#include "base/command_line.hpp"

#include <algorithm>

namespace kestrane::console {

bool Args::Has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(),
                     [&](const auto& o) { return o.first == name; });
}

std::optional<std::string> Args::Value(std::string_view name) const {
  for (auto o = options.rbegin(); o != options.rend(); ++o)
    if (o->first == name) return o->second;
  return std::nullopt;
}

Expected<Args> ParseOptions(std::span<const Option> options,
                            const std::vector<std::string>& words) {
  auto find = [&](std::string_view name) -> const Option* {
    for (const Option& o : options)
      if (o.name == name || (!o.alias.empty() && o.alias == name)) return &o;
    return nullptr;
  };
  Args a;
  a.given = words;
  bool onlyPositional = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (onlyPositional || word == "-" || word.empty() || word[0] != '-') {
      a.positional.push_back(word);
      continue;
    }
    if (word == "--") {
      onlyPositional = true;
      continue;
    }
    const std::size_t eq = word.find('=');
    // Without "=", eq is npos and substr takes the whole word; "--format=text" gives "--format".
    const std::string name = word.substr(0, eq);
    const Option* o = find(name);
    if (!o || (eq != std::string::npos && o->takes == Takes::Nothing))
      return UsageProblem("unknown option " + word);
    const std::string canonical(o->name);
    if (eq != std::string::npos) {
      a.options.emplace_back(canonical, word.substr(eq + 1));
    } else if (o->takes == Takes::Value) {
      if (i + 1 >= words.size()) return UsageProblem(name + " needs " + std::string(o->needs));
      // The next word is taken whatever it looks like, even "--"; ++i keeps the loop from reading
      // it again.
      a.options.emplace_back(canonical, words[++i]);
    } else {
      a.options.emplace_back(canonical, "");
    }
  }
  return a;
}

}  // namespace kestrane::console
