/*
 * Places a card's reference and lines on the screen, turning line numbers and offsets into screen
 * positions and passing them to Put, which picks the screen call by where the cursor should end.
 */
#include "console/card_box.hpp"

namespace kestrane::console::card_box {

namespace {

void Put(Screen& s, int row, int column, Colours colours, std::string_view text, Cursor cursor) {
  if (cursor == Cursor::NextRow)
    s.PutLineAt(row, column, colours, text);
  else
    s.PutAt(row, column, colours, text);
}

}  // namespace

void DrawReference(Screen& s, std::string_view reference, Colours colours, Cursor cursor) {
  Put(s, ReferenceRow, ReferenceColumn, colours, reference, cursor);
}

void DrawLine(Screen& s, int line, int column, std::string_view text, Colours colours,
              Cursor cursor) {
  Put(s, RowOfLine(line), LineColumn + column, colours, text, cursor);
}

void DrawLines(Screen& s, std::span<const std::string> lines, Cursor cursor) {
  for (std::size_t k = 0; k < lines.size(); ++k)
    DrawLine(s, static_cast<int>(k), 0, lines[k], Grey, cursor);
}

}  // namespace kestrane::console::card_box
