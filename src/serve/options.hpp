// What `kestrane serve` is told on its command line: where to listen, which
// data directory, what each page runs, and its limits.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kestrane::serve {

struct Options {
  std::string address = "127.0.0.1";
  unsigned short port = 8427;  // 0: any free port
  std::string directory = ".";
  std::string certificate;  // both set: TLS
  std::string key;
  int maxSessions = 8;
  std::chrono::seconds idleTimeout{30 * 60};
  // The arguments each page's program gets after its name: none for the
  // drill program, or "study" and its options.
  std::vector<std::string> programArguments;
};

// The options of `kestrane serve ARGS...` (args without "serve"); throws
// std::invalid_argument with the message for a usage error.
Options ParseOptions(const std::vector<std::string>& args);

// True for an address only this machine can reach.
bool IsLoopback(const std::string& address);

}  // namespace kestrane::serve
