#include "terminal/colours.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kestrane::terminal {
namespace {

std::string Describe(const CellStyle& s) {
  return "fg " + std::to_string(s.foreground) + " bg " + std::to_string(s.background) +
         (s.bold ? " bold" : "") + (s.blink ? " blink" : "") + (s.reverse ? " reverse" : "");
}

TEST(StyleFor, EachColourDepth) {
  using D = ColourDepth;
  struct Case {
    std::uint8_t attribute;
    ColourDepth depth;
    CellStyle style;
  };
  const std::vector<Case> cases = {
      // the frame: bright white on blue
      {0x1F, D::TwoFiftySix, {231, 19}},
      {0x1F, D::Sixteen, {15, 4}},
      {0x1F, D::Eight, {7, 4, true}},
      // boxes: black on light grey, black on cyan
      {0x70, D::TwoFiftySix, {16, 248}},
      {0x70, D::Sixteen, {0, 7}},
      {0x30, D::Eight, {0, 6}},
      // notices: white on red; brown and grey, where VGA differs from ANSI
      {0x47, D::TwoFiftySix, {248, 124}},
      {0x47, D::Sixteen, {7, 1}},
      {0x06, D::TwoFiftySix, {130, 16}},
      {0x06, D::Eight, {3, 0}},
      {0x08, D::TwoFiftySix, {240, 16}},
      {0x08, D::Sixteen, {8, 0}},
      {0x08, D::Eight, {0, 0, true}},
      // the bright colours of the cube
      {0x09, D::TwoFiftySix, {63, 16}},
      {0x0A, D::TwoFiftySix, {83, 16}},
      {0x0C, D::TwoFiftySix, {203, 16}},
      {0x0E, D::TwoFiftySix, {227, 16}},
      // bit 7 blinks the foreground
      {0x8E, D::TwoFiftySix, {227, 16, false, true}},
      {0x8E, D::Sixteen, {11, 0, false, true}},
      {0x8E, D::Eight, {3, 0, true, true}},
      // no colour at all: light boxes stand out in reverse
      {0x70, D::Mono, {0, 0, false, false, true}},
      {0x1F, D::Mono, {0, 0, true, false, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Describe(StyleFor(c.attribute, c.depth)), Describe(c.style))
        << "attribute " << int(c.attribute) << " depth " << int(c.depth);
}

TEST(StyleFor, DepthFromReportedColours) {
  const std::vector<std::pair<int, ColourDepth>> cases = {
      {-1, ColourDepth::Mono},           {0, ColourDepth::Mono},
      {8, ColourDepth::Eight},           {16, ColourDepth::Sixteen},
      {88, ColourDepth::Sixteen},        {256, ColourDepth::TwoFiftySix},
      {65536, ColourDepth::TwoFiftySix},
  };
  for (auto [colours, depth] : cases) EXPECT_EQ(DepthFor(colours), depth) << colours;
}

TEST(StyleFor, EveryPaletteColourHasItsOwnIndex) {
  std::set<int> seen;
  for (std::uint32_t rgb : VgaPalette) {
    int index = NearestXterm256(rgb);
    EXPECT_GE(index, 16) << "indices below 16 follow the user's theme";
    seen.insert(index);
  }
  EXPECT_EQ(seen.size(), 16u);
}

}  // namespace
}  // namespace kestrane::terminal
