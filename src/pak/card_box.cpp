/*
 * Draws a card's reference and verse lines at their fixed places on a screen. The drawing
 * functions all end in Put, where the Cursor argument picks PutLineAt or PutAt.
 */
#include "pak/card_box.hpp"

namespace kestrane::pak::card_box {

namespace {

void Put(console::Screen& s, int row, int column, console::Colours colours, std::string_view text,
         Cursor cursor) {
  if (cursor == Cursor::NextRow)
    s.PutLineAt(row, column, colours, text);
  else
    s.PutAt(row, column, colours, text);
}

}  // namespace

void DrawReference(console::Screen& s, std::string_view reference, console::Colours colours,
                   Cursor cursor) {
  Put(s, ReferenceRow, ReferenceColumn, colours, reference, cursor);
}

void DrawLine(console::Screen& s, int line, int column, std::string_view text,
              console::Colours colours, Cursor cursor) {
  Put(s, RowOfLine(line), LineColumn + column, colours, text, cursor);
}

void DrawLines(console::Screen& s, const std::array<std::string, LineCount>& lines, Cursor cursor) {
  // Lines count from 0 here and in DrawLine, while LineOffset in record.cpp is called with 1 to
  // LineCount.
  for (int k = 0; k < LineCount; ++k)
    DrawLine(s, k, 0, lines[static_cast<std::size_t>(k)], Grey, cursor);
}

}  // namespace kestrane::pak::card_box
