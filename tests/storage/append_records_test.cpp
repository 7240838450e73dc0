// Several records added in one write: after whatever another program added
// meanwhile, whole, and numbered as they land.
#include <gtest/gtest.h>

#include "storage/files.hpp"
#include "storage/record_file.hpp"
#include "testkit.hpp"

namespace kestrane::console {
namespace {

constexpr int Length = 10;

std::string Rec(char c) {
  return std::string(Length, c);
}

TEST(AppendRecords, ManyRecordsGoAfterTheLastOneOnDiskInOneWrite) {
  testkit::TempDir d;
  d.Write("W.PAK", Rec('a') + Rec('b'));
  FileSystem fs(d.path);
  RandomFile ours = fs.OpenRandom("W.PAK", Length);
  // Another program adds a record after ours was opened.
  EXPECT_EQ(fs.OpenRandom("W.PAK", Length).Append(Rec('o')), 3);
  EXPECT_EQ(ours.AppendRecords(Rec('x') + Rec('y') + Rec('z')), 6);
  ours.Close();
  EXPECT_EQ(d.Read("W.PAK"), Rec('a') + Rec('b') + Rec('o') + Rec('x') + Rec('y') + Rec('z'));
  EXPECT_FALSE(d.Exists(".W.PAK.jnl"));

  // Nothing to add writes nothing.
  RandomFile again = fs.OpenRandom("W.PAK", Length);
  EXPECT_EQ(again.AppendRecords(""), 6);
  EXPECT_EQ(d.Read("W.PAK").size(), 60u);
}

}  // namespace
}  // namespace kestrane::console
