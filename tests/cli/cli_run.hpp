// Runs `kestrane ARGS...` in-process and keeps what it wrote.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.hpp"

namespace kestrane::testkit {

struct CommandOutcome {
  int code;
  std::string out;
  std::string err;
};

inline CommandOutcome RunKestrane(std::vector<std::string> args) {
  // Must come before the pointers are taken: inserting moves the strings that argv points into.
  // The closing null in argv is not counted in the argument count, as with main.
  args.insert(args.begin(), "kestrane");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  int code = cli::RunCommand(static_cast<int>(args.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

}  // namespace kestrane::testkit
