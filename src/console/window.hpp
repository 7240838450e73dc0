// Framed, shadowed, optionally exploding text windows, written straight into
// the cell grid (the cursor and the current colours are left alone).
#pragma once

#include <cstdint>
#include <span>

#include "console/console.hpp"

namespace kestrane::console {

struct WindowSpec {
  std::int16_t row = 1;
  std::int16_t column = 1;
  std::int16_t height = 1;
  std::int16_t width = 1;
  std::int16_t attribute = 7;
  std::int16_t border = 0;  // 0-17, or >= 256 for a frame of one user character
  std::int16_t shadow = 0;  // 0 none, 1-4 direction
  std::int16_t explode = 0;
  std::int16_t pace = 0;
};

// Shadow cells: blanks in attribute 0x88, which shows as black.
inline constexpr std::uint8_t ShadowAttribute = 136;

std::int16_t MakeAttribute(int foreground, int background);

void FillRect(Console& con, int row, int column, int height, int width, int attribute,
              int character, int pace);
void DrawBorder(Console& con, int top, int left, int height, int width, int attribute,
                std::int16_t& border, int pace);
void DrawShadow(Console& con, int top, int left, int height, int width, int shadow, int pace);
void DrawWindow(Console& con, WindowSpec& spec);

// The program's own windows: explode 0, pace 0.
void DrawWindow(Console& con, int row, int column, int height, int width, int attribute, int border,
                int shadow);

// The full-screen frame almost every screen starts with: 15 on 1, border 1.
void DrawFrame(Console& con);

// A menu screen: the frame, a title box of 3 rows at (titleRow, titleColumn)
// with its title at textColumn, the item box from boxRow, the numbered items
// from the row below it, two rows apart at column 24, and the prompt on the
// bottom edge.
struct MenuLayout {
  int titleRow, titleColumn, titleWidth, textColumn;
  const char* title;
  int boxRow, boxHeight;
};
void DrawMenuScreen(Console& con, const MenuLayout& layout, std::span<const char* const> items);

}  // namespace kestrane::console
