/*
 * Checks the drawing of filled rectangles, framed windows, shadows and growing windows by reading
 * the resulting cells back from a headless console. A testkit Bench supplies the console and
 * records or hooks its pauses, and Text and Attr read back characters and attributes. Growing
 * windows are observed through the pause hook, which runs while an intermediate frame is still on
 * the screen. Windows are mostly drawn with attribute 31, so that their extent can be told from
 * the cells around them.
 */
#include "console/window.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "testkit.hpp"

namespace kestrane::console {
namespace {

using testkit::Bench;

// The usual result is background times 16 plus foreground, as in 1 * 16 + 15 = 31. Background 15
// loses its high bit and counts as 7, giving 127. Foreground 20 on 2 is blinking 4: 128 + 32 + 4 =
// 164. Foreground 8 on 0 is an exception and gives 7, the same as 7 on 0.
TEST(MakeAttribute, Table) {
  struct Case {
    int fg, bg, attr;
  };
  for (auto c : {Case{15, 1, 31}, Case{0, 7, 112}, Case{0, 3, 48}, Case{15, 4, 79}, Case{8, 0, 7},
                 Case{15, 15, 127}, Case{0, 1, 16}, Case{20, 2, 164}, Case{7, 0, 7}})
    EXPECT_EQ(MakeAttribute(c.fg, c.bg), c.attr) << c.fg << " on " << c.bg;
}

TEST(FillRect, NothingForEmptySizesAndLowBytesOnly) {
  Bench b;
  Cell before = b.con.At(5, 5);
  // A height of zero or a negative width must leave the cell at the starting position untouched.
  FillRect(b.con, 5, 5, 0, 3, 31, 'x', 0);
  FillRect(b.con, 5, 5, 3, -1, 31, 'x', 0);
  EXPECT_EQ(b.con.At(5, 5), before);
  // Character and attribute are cut to their low bytes, 0x141 to 0x41 and 0x11F to 0x1F. Cell (6,
  // 6) is the far corner of the 2 by 2 rectangle.
  FillRect(b.con, 5, 5, 2, 2, 0x11F, 0x141, 1);
  EXPECT_EQ(b.con.At(6, 6), (Cell{0x41, 0x1F}));
}

TEST(DrawWindow, MenuTitleBoxCellByCell) {
  Bench b;
  DrawWindow(b.con, 2, 31, 3, 21, MakeAttribute(0, 7), 4, 2);
  EXPECT_EQ(b.Text(2, 31, 21), "╒═══════════════════╕");
  EXPECT_EQ(b.Text(3, 31, 21), "│                   │");
  EXPECT_EQ(b.Text(4, 31, 21), "╘═══════════════════╛");
  for (int r = 2; r <= 4; ++r)
    for (int c = 31; c <= 51; ++c) EXPECT_EQ(b.Attr(r, c), 112) << r << "," << c;
  // Shadow: column 52 rows 3-5, and row 5 columns 32-52; nothing else.
  for (int r = 3; r <= 5; ++r) EXPECT_EQ(b.con.At(r, 52), (Cell{' ', ShadowAttribute})) << r;
  for (int c = 32; c <= 52; ++c) EXPECT_EQ(b.con.At(5, c), (Cell{' ', ShadowAttribute})) << c;
  // The shadow is the window shifted one row down and one column right, so its top right and
  // bottom left neighbours stay clear.
  EXPECT_NE(b.Attr(2, 52), ShadowAttribute);
  EXPECT_NE(b.Attr(5, 31), ShadowAttribute);
}

TEST(DrawWindow, BorderZeroIsASolidRectangle) {
  Bench b;
  DrawWindow(b.con, 3, 3, 2, 4, MakeAttribute(15, 15), 0, 0);
  for (int r = 3; r <= 4; ++r)
    for (int c = 3; c <= 6; ++c) EXPECT_EQ(b.con.At(r, c), (Cell{' ', 127}));
}

TEST(DrawWindow, OneRowFrameShowsTheBottomEdge) {
  Bench b;
  // With a height of 1, both horizontal edges fall on row 10, and the bottom one is what remains
  // visible.
  DrawWindow(b.con, 10, 10, 1, 5, 31, 1, 0);
  EXPECT_EQ(b.Text(10, 10, 5), "└───┘");
}

TEST(DrawWindow, ShadowDirections) {
  struct Case {
    int shadow;
    int vCol, vTop, hRow, hLeft;
  };
  // Window at row 10, column 20, 3 x 5.
  for (auto c : {Case{1, 19, 11, 13, 19}, Case{2, 25, 11, 13, 21}, Case{3, 19, 9, 9, 19},
                 Case{4, 25, 9, 9, 21}}) {
    Bench b;
    DrawWindow(b.con, 10, 20, 3, 5, 31, 1, c.shadow);
    for (int r = c.vTop; r < c.vTop + 3; ++r)
      EXPECT_EQ(b.Attr(r, c.vCol), ShadowAttribute) << "shadow " << c.shadow << " row " << r;
    for (int col = c.hLeft; col < c.hLeft + 5; ++col)
      EXPECT_EQ(b.Attr(c.hRow, col), ShadowAttribute) << "shadow " << c.shadow << " col " << col;
  }
}

// The size of each frame an exploding window is drawn at, read at the pause
// that follows it (and the final frame, which has none).
struct Frame {
  int height, width;
  bool operator==(const Frame&) const = default;
};

std::vector<Frame> ExplodeFrames(int explode, int row, int column, int height, int width) {
  Bench b;
  std::vector<Frame> frames;
  auto measure = [&] {
    // The frame is the block of attribute-31 cells; measure its extent.
    int top = 99, bottom = 0, left = 99, right = 0;
    // The scan relies on attribute 31 appearing nowhere outside the window, which is why these
    // windows are drawn without a shadow.
    for (int r = 1; r <= Rows; ++r)
      for (int c = 1; c <= Columns; ++c)
        if (b.con.At(r, c).attr == 31) {
          top = std::min(top, r), bottom = std::max(bottom, r);
          left = std::min(left, c), right = std::max(right, c);
        }
    frames.push_back({bottom - top + 1, right - left + 1});
  };
  b.hp.onPause = [&](int count) {
    EXPECT_EQ(count, 500);
    measure();
  };
  WindowSpec spec{static_cast<std::int16_t>(row),
                  static_cast<std::int16_t>(column),
                  static_cast<std::int16_t>(height),
                  static_cast<std::int16_t>(width),
                  31,
                  1,
                  0,
                  static_cast<std::int16_t>(explode),
                  0};
  DrawWindow(b.con, spec);
  // No pause follows the last frame, so the hook never sees it and it has to be measured here.
  measure();
  return frames;
}

TEST(DrawWindow, ExplodeFromTopLeftCorner) {
  // Height grows by 1 and width by 4 per frame, and each stops at its final size: the height
  // reaches 3 in the third frame, while the width goes on to 20 and is then cut to 21.
  std::vector<Frame> expected{{1, 4}, {2, 8}, {3, 12}, {3, 16}, {3, 20}, {3, 21}};
  EXPECT_EQ(ExplodeFrames(2, 2, 31, 3, 21), expected);
}

TEST(DrawWindow, ExplodeFromCentre) {
  auto frames = ExplodeFrames(1, 5, 10, 7, 50);
  // Growing from the centre adds on both sides. Widths rising by 8 run 8, 16, 24, 32, 40, 48 and
  // then 50, which makes seven frames.
  ASSERT_EQ(frames.size(), 7u);
  EXPECT_EQ(frames.front(), (Frame{3, 8}));
  EXPECT_EQ(frames.back(), (Frame{7, 50}));
  EXPECT_EQ(ExplodeFrames(42, 5, 10, 7, 50), frames);  // any other value grows like 1
}

// Where the first frame of each explode value stands: the corner or edge of
// the window (rows 5-11, columns 10-59) it grows from.
TEST(DrawWindow, EachExplodeGrowsFromItsCornerOrEdge) {
  struct Extent {
    int top, left, bottom, right;
    bool operator==(const Extent&) const = default;
  };
  struct Case {
    int explode;
    Extent first;
  };
  // Growth from a corner starts at 1 by 4, as in value 2. Growth from an edge has that edge's full
  // length at once: value 3 starts with all 50 columns of row 5, value 5 with all 7 rows. Values 1
  // and 10 start centred, and 0 has the full size immediately.
  const Case cases[] = {
      {0, {5, 10, 11, 59}},  {1, {7, 31, 9, 38}},   {2, {5, 10, 5, 13}},  {3, {5, 10, 5, 59}},
      {4, {5, 56, 5, 59}},   {5, {5, 10, 11, 13}},  {6, {5, 56, 11, 59}}, {7, {11, 10, 11, 13}},
      {8, {11, 10, 11, 59}}, {9, {11, 56, 11, 59}}, {10, {7, 31, 9, 38}},
  };
  for (const auto& c : cases) {
    Bench b;
    std::optional<Extent> first;
    auto measure = [&] {
      Extent e{99, 99, 0, 0};
      for (int r = 1; r <= Rows; ++r)
        for (int col = 1; col <= Columns; ++col)
          if (b.con.At(r, col).attr == 31)
            e = {std::min(e.top, r), std::min(e.left, col), std::max(e.bottom, r),
                 std::max(e.right, col)};
      // Only the first measurement counts. For value 0 that is the one after DrawWindow, since no
      // pause occurs; without it the optional would be empty when dereferenced below.
      if (!first) first = e;
    };
    b.hp.onPause = [&](int) { measure(); };
    WindowSpec spec{5, 10, 7, 50, 31, 1, 0, static_cast<std::int16_t>(c.explode), 0};
    DrawWindow(b.con, spec);
    measure();
    EXPECT_EQ(*first, c.first) << "explode " << c.explode << ": " << first->top << ","
                               << first->left << " to " << first->bottom << "," << first->right;
  }
}

TEST(DrawWindow, ExplodeZeroDrawsOnceWithoutPause) {
  Bench b;
  DrawWindow(b.con, 1, 1, 25, 80, 31, 1, 0);
  EXPECT_TRUE(b.hp.pauses.empty());
}

TEST(DrawWindow, UserCharacterBorder) {
  Bench b;
  WindowSpec spec{5, 5, 4, 10, 31, 475, 0, 0, 0};
  DrawWindow(b.con, spec);
  // DrawWindow writes to the caller's spec: border 475 selects the character and is replaced by
  // 17. The console keeps that character, so the second window, asking for 17 directly, is drawn
  // with it too.
  EXPECT_EQ(spec.border, 17);
  EXPECT_EQ(b.Text(5, 5, 10), "██████████");
  EXPECT_EQ(b.Text(6, 5, 1), "█");
  WindowSpec again{12, 5, 3, 6, 31, 17, 0, 0, 0};
  DrawWindow(b.con, again);
  EXPECT_EQ(b.Text(14, 5, 6), "██████");
}

TEST(DrawWindow, StylesDrawTheirEdgesAndCorners) {
  struct Case {
    int border;
    const char* top;  // a 4-column frame, 3 rows high
    const char* middle;
    const char* bottom;
  };
  for (auto c : {Case{2, "╔══╗", "║  ║", "╚══╝"}, Case{3, "╓──╖", "║  ║", "╙──╜"},
                 Case{5, "░░░░", "░  ░", "░░░░"}, Case{9, "▀▀▀▀", "    ", "    "},
                 Case{10, "▀▀▀▀", "    ", "▄▄▄▄"}, Case{12, "════", "    ", "════"},
                 Case{13, "│  │", "│  │", "│  │"}, Case{15, "◄──┐", "│  │", "└──┘"},
                 Case{16, "◄══╗", "║  ║", "╚══╝"}, Case{17, "    ", "    ", "    "}}) {
    // A fresh bench per style keeps earlier drawings out of the blank edges, and border 17 shows
    // blanks here because no character has been chosen on this console.
    Bench b;
    DrawWindow(b.con, 3, 3, 3, 4, 31, c.border, 0);
    EXPECT_EQ(b.Text(3, 3, 4), c.top) << c.border;
    EXPECT_EQ(b.Text(4, 3, 4), c.middle) << c.border;
    EXPECT_EQ(b.Text(5, 3, 4), c.bottom) << c.border;
  }
}

TEST(Screen, ReadsAWholeDrawnScreenAsText) {
  Bench b;
  DrawFrame(b.con);
  b.con.SetColors(15, 1);
  b.con.MoveCursor(25, 32);
  b.con.PutText("Press Your Selection");
  EXPECT_EQ(
      b.Row(1), "┌" + [] {
        // The line character takes several bytes in UTF-8, so the 78 copies between the corners
        // are appended as strings.
        std::string s;
        for (int i = 0; i < 78; ++i) s += "─";
        return s;
      }() + "┐");
  EXPECT_EQ(b.Text(12, 1, 1), "│");
  EXPECT_EQ(b.Text(12, 80, 1), "│");
  EXPECT_EQ(b.Text(25, 1, 1), "└");
  // The prompt's 20 characters cover columns 32 to 51, leaving the frame visible in columns 31 and
  // 52.
  EXPECT_EQ(b.Text(25, 31, 22), "─Press Your Selection─");
  EXPECT_EQ(b.Text(25, 80, 1), "┘");
}

}  // namespace
}  // namespace kestrane::console
