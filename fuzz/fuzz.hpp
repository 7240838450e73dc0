// One way to write a fuzz target that serves twice: as a libFuzzer target
// (fuzz/*_fuzz.cpp built with -fsanitize=fuzzer) and, compiled with
// KESTRANE_FUZZ_REGRESSION, as a function the regression test runs over the
// saved corpus in fuzz/corpus/<name>/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#ifdef KESTRANE_FUZZ_REGRESSION
namespace kestrane::fuzz {
using Target = void (*)(const std::uint8_t*, std::size_t);
inline std::map<std::string, Target>& Targets() {
  static std::map<std::string, Target> targets;
  return targets;
}
struct Register {
  Register(const char* name, Target t) { Targets()[name] = t; }
};
}  // namespace kestrane::fuzz
#define KESTRANE_FUZZ_TARGET(name)                                               \
  static void FuzzOne_##name(const std::uint8_t* data, std::size_t size);        \
  static ::kestrane::fuzz::Register fuzz_register_##name(#name, FuzzOne_##name); \
  static void FuzzOne_##name(const std::uint8_t* data, std::size_t size)
#else
#define KESTRANE_FUZZ_TARGET(name)                                                    \
  static void FuzzOne_##name(const std::uint8_t* data, std::size_t size);             \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    FuzzOne_##name(data, size);                                                       \
    return 0;                                                                         \
  }                                                                                   \
  static void FuzzOne_##name(const std::uint8_t* data, std::size_t size)
#endif

// A check that holds for every input; a broken one stops the run and says
// which.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)
