// The review table on a long log against a short one: the time to open it
// and the heap it needs at its peak should not grow with the log.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "console/console.hpp"
#include "headless/headless.hpp"
#include "scores/scores.hpp"

namespace {

// Heap in use and its peak, counted by the replaced operator new/delete.
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void Count(void* ptr) {
  if (!ptr) return;
  std::size_t now = liveBytes += malloc_usable_size(ptr);
  std::size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}

void Uncount(void* ptr) {
  if (ptr) liveBytes -= malloc_usable_size(ptr);
}

}  // namespace

// The replacements pair malloc with free themselves; the compiler cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  Count(p);
  return p;
}
void operator delete(void* p) noexcept {
  Uncount(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Uncount(p);
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace kestrane;

// One log per size, made once in a temporary directory.
class LogDir {
 public:
  explicit LogDir(long lines) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestrane-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
    std::ofstream out(path + "/SCORE.DAT", std::ios::binary);
    for (long i = 0; i < lines; ++i)
      out << "\"12-21-2026\",\"14:05:33\",\"WORD\",\"R--V\"," << (i % 120) + 1 << "," << i % 101
          << "\r\n";
  }
  ~LogDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

void Review(benchmark::State& state) {
  static LogDir shortLog(100);
  static LogDir longLog(1000000);
  const LogDir& dir = state.range(0) == 100 ? shortLog : longLog;
  console::HeadlessPlatform hp(dir.path);
  console::Console con(hp.platform());
  Program program(con);
  std::size_t peak = 0;
  for (auto _ : state) {
    hp.Keys({" "});
    hp.tones.clear();  // the recorder would grow with the iterations
    std::size_t base = liveBytes.load();
    peakBytes = base;
    Door next = scores::ScoreTable(program);
    benchmark::DoNotOptimize(next);
    peak = std::max(peak, peakBytes.load() - base);
  }
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.counters["log_lines"] = static_cast<double>(state.range(0));
}

BENCHMARK(Review)->Arg(100)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
