/*
 * Pins the byte layout of a PAK record from both sides: a card is encoded and compared at fixed
 * offsets, and raw bytes are decoded back into a card. The 441 bytes are a 15-byte reference and
 * six 71-byte groups, a separator and 70 bytes of text. Further cases cover records cut short and
 * the record count taken from a file's length.
 */
#include "pak/record.hpp"

#include <gtest/gtest.h>

#include "pak_fixture.hpp"

namespace kestrane::pak {
namespace {

using testkit::Card;

TEST(PakRecord, EncodesTheFixedLayoutByteForByte) {
  auto card = Card("JOHN 3:16", {"For God so loved the world,", "", "that he gave"});
  std::string r = EncodeRecord(card);
  ASSERT_EQ(r.size(), 441u);
  EXPECT_EQ(r.substr(0, 15), "JOHN 3:16      ");
  // Separators at bytes 16, 87, 158, 229, 300, 371 (from 1).
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(r[static_cast<std::size_t>(LineOffset(k))], '\\') << k;
  EXPECT_EQ(r.substr(16, 70), Fit("For God so loved the world,", 70));
  EXPECT_EQ(r.substr(87, 70), std::string(70, ' '));
  EXPECT_EQ(r.substr(158, 12), "that he gave");
  EXPECT_EQ(r.substr(371, 70), std::string(70, ' '));
  EXPECT_EQ(DecodeRecord(r), card);
}

TEST(PakRecord, DecodesByPositionKeepingBlanksAndIgnoringSeparators) {
  std::string r(441, ' ');
  r.replace(0, 15, "PS 23:1        ");
  for (int k = 1; k <= 6; ++k) {
    auto at = static_cast<std::size_t>(LineOffset(k));
    // For k = 2 this is offset 86, and the line's text starts at 87.
    r[at] = 'X';  // not a "\": read all the same, the byte dropped
    std::string text = "line " + std::to_string(k) + " \\ with a backslash   ";
    r.replace(at + 1, text.size(), text);
  }
  r[440] = '#';  // the last byte of line 6 belongs to it
  ScriptureCard c = DecodeRecord(r);
  EXPECT_EQ(c.reference, "PS 23:1        ");
  EXPECT_EQ(c.lines[0], Fit("line 1 \\ with a backslash", 70));
  EXPECT_EQ(c.lines[5].substr(0, 6), "line 6");
  EXPECT_EQ(c.lines[5].back(), '#');
  for (const auto& line : c.lines) EXPECT_EQ(line.size(), 70u);
}

TEST(PakRecord, ShortRecordReadsMissingBytesAsBlanks) {
  std::string full = EncodeRecord(Card("ROM 6:23", {"For the wages", "of sin is death"}));
  // Cut inside line 2: line 1 whole, line 2 partly there, lines 3-6 blank.
  ScriptureCard c = DecodeRecord(std::string_view(full).substr(0, 93));
  EXPECT_EQ(c.reference, Fit("ROM 6:23", 15));
  EXPECT_EQ(c.lines[0], Fit("For the wages", 70));
  EXPECT_EQ(c.lines[1], Fit("of sin", 70));
  for (int k = 2; k < 6; ++k) EXPECT_EQ(c.lines[static_cast<std::size_t>(k)], std::string(70, ' '));
  // A default card must therefore compare equal to one decoded entirely from blanks.
  EXPECT_EQ(DecodeRecord(""), ScriptureCard{});
}

TEST(PakRecord, RecordCountIsTheLengthOver441RoundedToNearest) {
  // 441 is odd, so no length falls exactly halfway: 661 is 220 past one record and stays 1, while
  // 662 is 221 past and gives 2.
  struct Case {
    std::uint64_t length, records;
  } cases[] = {
      {0, 0},   {220, 0},  {221, 1},  {441, 1},         {661, 1},         {662, 2},
      {882, 2}, {1102, 2}, {1103, 3}, {120 * 441, 120}, {121 * 441, 121},
  };
  for (auto [length, records] : cases) EXPECT_EQ(RecordCountForLength(length), records) << length;
}

}  // namespace
}  // namespace kestrane::pak
