// kestrane-serve: the server of `kestrane serve`, a program of its own so
// that the drill program maps neither OpenSSL nor the server. `kestrane
// serve ARGS` runs it as `kestrane-serve PROGRAM serve ARGS`, PROGRAM being
// the binary each page runs.
#include <cstdio>
#include <exception>
#include <string>

#include "serve/program.hpp"
#include "serve/serve.hpp"

int main(int argc, char** argv) {
  if (argc < 3 || argv[1][0] != '/' || std::string(argv[2]) != "serve") {
    std::fprintf(stderr, "kestrane-serve: started by 'kestrane serve', not on its own\n");
    return 2;
  }
  try {
    kestrane::serve::SetOwnBinary(argv[1]);
    return kestrane::serve::RunServe(argc - 1, argv + 1);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrane: serve: %s\n", e.what());
    return 1;
  }
}
