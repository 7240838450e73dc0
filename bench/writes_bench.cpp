// What one durable write costs: a score line added to a 1,000-line log, a
// card added to a 120-card PAK and a correction of one of its records. Each
// write is made durable before it returns, so these are mostly the disk's
// sync times; the temporary directory is on the disk TMPDIR names.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "storage/files.hpp"

namespace {

using namespace kestrane;

constexpr int Record = 441;
constexpr long Cards = 120;

class Dir {
 public:
  Dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestrane-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
    std::ofstream log(path + "/SCORE.DAT", std::ios::binary);
    for (long i = 0; i < 1000; ++i)
      log << "\"12-21-2026\",\"14:05:33\",\"WORD\",\"R--V\"," << (i % 120) + 1 << "," << i % 101
          << "\r\n";
    std::ofstream pak(path + "/WORD.PAK", std::ios::binary);
    for (long i = 0; i < Cards; ++i) pak << std::string(Record, static_cast<char>('A' + i % 26));
  }
  ~Dir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

void ScoreLine(benchmark::State& state) {
  Dir dir;
  console::FileSystem fs(dir.path);
  const std::string line = "\"12-24-2026\",\"11:00:00\",\"WORD\",\"R--V\",120,97\r\n";
  for (auto _ : state) fs.Append("SCORE.DAT", line);
}

void NewCard(benchmark::State& state) {
  Dir dir;
  console::FileSystem fs(dir.path);
  const std::string record(Record, 'N');
  for (auto _ : state) {
    state.PauseTiming();
    // Back to 120 cards, so every iteration adds to a PAK of the same size.
    if (::truncate((dir.path + "/WORD.PAK").c_str(), Cards * Record) != 0) std::abort();
    console::RandomFile pak = fs.OpenRandom("WORD.PAK", Record);
    state.ResumeTiming();
#ifdef KESTRANE_BENCH_BEFORE
    pak.Write(Cards + 1, record);
#else
    pak.Append(record);
#endif
  }
}

void Correction(benchmark::State& state) {
  Dir dir;
  console::FileSystem fs(dir.path);
  console::RandomFile pak = fs.OpenRandom("WORD.PAK", Record);
  std::string record(Record, 'C');
  long n = 0;
  for (auto _ : state) {
    record[0] = static_cast<char>('a' + n % 26);
    pak.Write(1 + n++ % Cards, record);
  }
}

BENCHMARK(ScoreLine)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(NewCard)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Correction)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
