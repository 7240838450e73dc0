/*
 * Draws text windows by filling rectangles of cells: background, border and shadow all end in
 * FillRect. DrawWindow grows a window frame by frame from its starting edges to full size and
 * redraws these parts each time; the overload with plain numbers, DrawFrame and DrawMenuScreen
 * build on it. A user border character is kept in the Console, so it carries over from one frame
 * or window to the next.
 */
#include "console/window.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace kestrane::console {

namespace {

struct BorderStyle {
  std::uint8_t topLeft, top, topRight, side, bottomLeft, bottom, bottomRight;
};

// Indexed by the border number, so the order matters. The 17 tested in StyleOf and the 17 that
// DrawBorder stores for a user character both rest on this length.
constexpr std::array<BorderStyle, 17> kStyles{{
    {32, 32, 32, 32, 32, 32, 32},
    {218, 196, 191, 179, 192, 196, 217},
    {201, 205, 187, 186, 200, 205, 188},
    {214, 196, 183, 186, 211, 196, 189},
    {213, 205, 184, 179, 212, 205, 190},
    {176, 176, 176, 176, 176, 176, 176},
    {177, 177, 177, 177, 177, 177, 177},
    {178, 178, 178, 178, 178, 178, 178},
    {219, 219, 219, 219, 219, 219, 219},
    {223, 223, 223, 32, 32, 32, 32},
    {223, 223, 223, 32, 220, 220, 220},
    {196, 196, 196, 32, 196, 196, 196},
    {205, 205, 205, 32, 205, 205, 205},
    {179, 32, 179, 179, 179, 32, 179},
    {186, 32, 186, 186, 186, 32, 186},
    {17, 196, 191, 179, 192, 196, 217},
    {17, 205, 187, 186, 200, 205, 188},
}};

BorderStyle StyleOf(const Console& con, int border) {
  if (border >= 0 && border < 17) return kStyles[border];
  // Style 17 (and anything outside the table) is the user character.
  std::uint8_t u = con.userBorderChar;
  return {u, u, u, u, u, u, u};
}

// Where an exploding window's first frame stands: each of its edges at the
// near side of the window (false) or the far one (true). Explode 0 is the
// whole window at once; 1 and any value not here grow from the centre.
struct Edges {
  bool top, bottom, left, right;
};
constexpr std::array<std::optional<Edges>, 10> kGrowFrom{{
    Edges{false, true, false, true},    // 0: the whole window
    std::nullopt,                       // 1: the centre
    Edges{false, false, false, false},  // 2: the top left corner
    Edges{false, false, false, true},   // 3: the top edge
    Edges{false, false, true, true},    // 4: the top right corner
    Edges{false, true, false, false},   // 5: the left edge
    Edges{false, true, true, true},     // 6: the right edge
    Edges{true, true, false, false},    // 7: the bottom left corner
    Edges{true, true, false, true},     // 8: the bottom edge
    Edges{true, true, true, true},      // 9: the bottom right corner
}};

}  // namespace

std::int16_t MakeAttribute(int foreground, int background) {
  int f = foreground % 32;
  int b = background % 8;
  int a = f + 16 * b;
  // Adding 112 turns the 16 in a foreground above 15 into 128, the blink bit: 31 on 1 gives 31 +
  // 16 + 112 = 159.
  if (f > 15) a += 112;
  if (a == 8) return 7;
  return static_cast<std::int16_t>(a);
}

void FillRect(Console& con, int row, int column, int height, int width, int attribute,
              int character, int /*pace*/) {
  // No retrace signal here: paced writes are immediate.
  if (height < 1 || width < 1) return;
  Cell cell{static_cast<std::uint8_t>(character & 0xFF),
            static_cast<std::uint8_t>(attribute & 0xFF)};
  // Clipped cell by cell, so a window or shadow partly off the screen draws just what fits.
  for (int r = row; r < row + height; ++r)
    for (int c = column; c < column + width; ++c)
      if (r >= 1 && r <= Rows && c >= 1 && c <= Columns) con.At(r, c) = cell;
}

void DrawBorder(Console& con, int top, int left, int fh, int fw, int attribute,
                std::int16_t& border, int pace) {
  // 298 stores character 42 and leaves border at 17. As border is a reference, the caller's value
  // changes too, and the next frame finds 17 and uses the stored character.
  if (border >= 256) {
    con.userBorderChar = static_cast<std::uint8_t>(border & 0xFF);
    border = 17;
  }
  BorderStyle s = StyleOf(con, border);
  int bottom = top + fh - 1;
  int right = left + fw - 1;
  FillRect(con, top, left + 1, 1, fw - 2, attribute, s.top, pace);
  FillRect(con, bottom, left + 1, 1, fw - 2, attribute, s.bottom, pace);
  // The sides start on the top row and cover its corners, so the corner cells must be drawn after
  // them.
  FillRect(con, top, left, fh - 1, 1, attribute, s.side, pace);
  FillRect(con, top, right, fh - 1, 1, attribute, s.side, pace);
  FillRect(con, top, left, 1, 1, attribute, s.topLeft, pace);
  FillRect(con, top, right, 1, 1, attribute, s.topRight, pace);
  FillRect(con, bottom, left, 1, 1, attribute, s.bottomLeft, pace);
  FillRect(con, bottom, right, 1, 1, attribute, s.bottomRight, pace);
}

void DrawShadow(Console& con, int top, int left, int fh, int fw, int shadow, int pace) {
  int vCol, vTop, hRow, hLeft;
  switch (shadow) {
    case 1:
      vCol = left - 1;
      vTop = top + 1;
      hRow = top + fh;
      hLeft = left - 1;
      break;
    // The lower right: for a window at row 5, column 10, 3 high and 20 wide, column 30 gets rows 6
    // to 8 and row 8 gets columns 11 to 30, meeting at the corner.
    case 2:
      vCol = left + fw;
      vTop = top + 1;
      hRow = top + fh;
      hLeft = left + 1;
      break;
    case 3:
      vCol = left - 1;
      vTop = top - 1;
      hRow = top - 1;
      hLeft = left - 1;
      break;
    case 4:
      vCol = left + fw;
      vTop = top - 1;
      hRow = top - 1;
      hLeft = left + 1;
      break;
    default:
      return;
  }
  FillRect(con, vTop, vCol, fh, 1, ShadowAttribute, 32, pace);
  FillRect(con, hRow, hLeft, 1, fw, ShadowAttribute, 32, pace);
}

void DrawWindow(Console& con, WindowSpec& spec) {
  const int row = spec.row, column = spec.column, h = spec.height, w = spec.width;
  // T and L are the first row and column of the current frame; B and R are one past its last.
  int T, B, L, R;
  if (spec.explode >= 0 && spec.explode < static_cast<int>(kGrowFrom.size()) &&
      kGrowFrom[static_cast<std::size_t>(spec.explode)]) {
    const Edges& far = *kGrowFrom[static_cast<std::size_t>(spec.explode)];
    T = row + (far.top ? h : 0);
    B = row + (far.bottom ? h : 0);
    L = column + (far.left ? w : 0);
    R = column + (far.right ? w : 0);
  } else {
    // An odd size starts one cell thick and an even one empty: height 5 gives T = row + 2 and B =
    // row + 3, height 4 gives row + 2 for both.
    T = row + h / 2;
    B = row + h - h / 2;
    L = column + w / 2;
    R = column + w - w / 2;
  }
  // Wide windows grow faster sideways: at height 10, width 20 gives step 3, while width 50 gives
  // 6, capped to 4. The height must be at least 1, as it divides here.
  const int step = std::min(w / h + 1, 4);
  for (;;) {
    // The edges move before anything is drawn and stop at their targets. Explode 2 with height 3
    // and width 10 has step 4 and draws 1 by 4, 2 by 8 and 3 by 10: three frames and, at pace 0,
    // two pauses.
    if (T > row) --T;
    if (B < row + h) ++B;
    if (L > column) L = std::max(L - step, column);
    if (R < column + w) R = std::min(R + step, column + w);
    int fh = B - T, fw = R - L;
    if (spec.border != 0)
      FillRect(con, T + 1, L + 1, fh - 2, fw - 2, spec.attribute, 32, spec.pace);
    else
      FillRect(con, T, L, fh, fw, spec.attribute, 32, spec.pace);
    DrawBorder(con, T, L, fh, fw, spec.attribute, spec.border, spec.pace);
    if (spec.shadow != 0) DrawShadow(con, T, L, fh, fw, spec.shadow, spec.pace);
    if (T == row && B == row + h && L == column && R == column + w) return;
    if (spec.pace == 0) con.Pause(FramePause);
  }
}

void DrawWindow(Console& con, int row, int column, int height, int width, int attribute, int border,
                int shadow) {
  WindowSpec spec{static_cast<std::int16_t>(row),
                  static_cast<std::int16_t>(column),
                  static_cast<std::int16_t>(height),
                  static_cast<std::int16_t>(width),
                  static_cast<std::int16_t>(attribute),
                  static_cast<std::int16_t>(border),
                  static_cast<std::int16_t>(shadow),
                  0,
                  0};
  DrawWindow(con, spec);
}

void DrawFrame(Console& con) {
  DrawWindow(con, 1, 1, 25, 80, MakeAttribute(15, 1), 1, 0);
}

void DrawMenuScreen(Console& con, const MenuLayout& m, std::span<const char* const> items) {
  DrawFrame(con);
  DrawWindow(con, m.titleRow, m.titleColumn, 3, m.titleWidth, MakeAttribute(0, 7), 4, 2);
  con.PutLineAt(m.titleRow + 1, m.textColumn, {0, 7}, m.title);
  DrawWindow(con, m.boxRow, 16, m.boxHeight, 50, MakeAttribute(0, 7), 4, 2);
  for (std::size_t k = 1; k <= items.size(); ++k) {
    // With boxRow 8 the items stand on rows 9, 11, 13 and so on; n items need a boxHeight of at
    // least 2n + 1 to stay inside the border.
    const int row = m.boxRow - 1 + 2 * static_cast<int>(k);
    con.PutAt(row, 24, {15, 4}, std::string(" ") + static_cast<char>('0' + k) + " ");
    con.PutAt(row, 27, {15, 0}, items[k - 1]);
  }
  con.PutAt(25, 32, {15, 1}, "Press Your Selection");
}

}  // namespace kestrane::console
