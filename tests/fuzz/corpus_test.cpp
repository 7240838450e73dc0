// Runs every fuzz target over its saved corpus (fuzz/corpus/<target>/), so
// inputs that once found a fault stay fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../fuzz/fuzz.hpp"

namespace {

TEST(FuzzCorpus, EveryTargetRunsItsSavedInputs) {
  namespace fs = std::filesystem;
  ASSERT_FALSE(kestrane::fuzz::Targets().empty());
  for (const auto& [name, target] : kestrane::fuzz::Targets()) {
    fs::path dir = fs::path(KESTRANE_SOURCE_DIR) / "fuzz" / "corpus" / name;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int inputs = 0;
    for (const auto& file : fs::directory_iterator(dir)) {
      std::ifstream in(file.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      SCOPED_TRACE(file.path().string());
      target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++inputs;
    }
    EXPECT_GT(inputs, 0) << name;
  }
}

}  // namespace
