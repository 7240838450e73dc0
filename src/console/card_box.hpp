// The card box of the drill, study and recall screens: the reference at
// row 7, column 36, and the card's lines on rows 8-13 from column 6, black
// on light grey unless a screen marks them otherwise.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "console/screen.hpp"

namespace kestrane::console::card_box {

inline constexpr int ReferenceRow = 7;
inline constexpr int ReferenceColumn = 36;
inline constexpr int FirstLineRow = 8;  // of line 0
inline constexpr int LineColumn = 6;
inline constexpr Colours Grey{0, 7};

// Where a text leaves the cursor: after it (study and recall), or at the
// start of the row below (the drill, which writes every text as a line).
enum class Cursor { AfterText, NextRow };

inline int RowOfLine(int line) {
  return FirstLineRow + line;
}

void DrawReference(Screen& s, std::string_view reference, Colours colours = Grey,
                   Cursor cursor = Cursor::AfterText);
// Line `line` (0 to 5, a card's six lines), from `column` characters into it on.
void DrawLine(Screen& s, int line, int column, std::string_view text, Colours colours = Grey,
              Cursor cursor = Cursor::AfterText);
// The card's lines, from row 8 down.
void DrawLines(Screen& s, std::span<const std::string> lines, Cursor cursor = Cursor::AfterText);

}  // namespace kestrane::console::card_box
