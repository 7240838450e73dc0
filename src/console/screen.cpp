/*
 * Keeps a text screen as an array of cells, written through a cursor and a current colour pair.
 * PutText stores the printed characters; PutAt, PutLine and PutLineAt lead there, and LineEnd does
 * the wrapping and scrolling. Cursor and colours persist from call to call, so a plain PutText
 * goes on where the last write ended.
 */
#include "console/screen.hpp"

#include "base/cp437.hpp"
#include "base/failure.hpp"

namespace kestrane::console {

std::uint8_t TextAttribute(int foreground, int background) {
  // 20 on 1 gives 4 | 0x10 | 0x80 = 0x94: bit 7 carries the blinking.
  int f = foreground & 31;
  int a = (f & 15) | ((background & 7) << 4);
  if (f > 15) a |= 0x80;
  return static_cast<std::uint8_t>(a);
}

std::string FormatNumber(long value) {
  std::string text(1, value < 0 ? '-' : ' ');
  text += std::to_string(value < 0 ? -value : value);
  text += ' ';
  return text;
}

void Screen::ClearScreen() {
  Cell blank{' ', TextAttribute(foreground_, background_)};
  cells_.fill(blank);
  row_ = 1;
  column_ = 1;
}

void Screen::MoveCursor(std::optional<int> row, std::optional<int> column) {
  // An absent value keeps the current one. Both are checked before either is stored, so a failure
  // leaves the cursor where it was.
  int r = row.value_or(row_);
  int c = column.value_or(column_);
  if (r < 1 || r > Rows || c < 1 || c > Columns) RaiseError(failure::IllegalFunctionCall);
  row_ = r;
  column_ = c;
}

void Screen::SetColors(std::optional<int> foreground, std::optional<int> background) {
  if (foreground) foreground_ = *foreground & 31;
  if (background) background_ = *background & 7;
}

// A line end moves to the next row; past row 24 the rows 1-24 scroll up and
// the bottom row stays as it is.
void Screen::LineEnd() {
  column_ = 1;
  // Row 25 takes the scrolling path too, and the cursor then ends up on row 24.
  if (row_ < Rows - 1) {
    ++row_;
    return;
  }
  for (int r = 1; r < Rows - 1; ++r)
    for (int c = 1; c <= Columns; ++c) At(r, c) = At(r + 1, c);
  Cell blank{' ', TextAttribute(foreground_, background_)};
  for (int c = 1; c <= Columns; ++c) At(Rows - 1, c) = blank;
  row_ = Rows - 1;
}

void Screen::PutText(std::string_view text) {
  std::uint8_t attr = TextAttribute(foreground_, background_);
  for (char ch : text) {
    At(row_, column_) = Cell{static_cast<std::uint8_t>(ch), attr};
    // The line ends as soon as column 80 is filled, so PutLine with 80 characters from column 1
    // moves down two rows.
    if (column_ == Columns)
      LineEnd();
    else
      ++column_;
  }
}

void Screen::PutAt(int row, int column, Colours colours, std::string_view text) {
  SetColors(colours.foreground, colours.background);
  MoveCursor(row, column);
  PutText(text);
}

void Screen::PutLineAt(int row, int column, Colours colours, std::string_view text) {
  PutAt(row, column, colours, text);
  LineEnd();
}

void Screen::PutLine(std::string_view text) {
  PutText(text);
  LineEnd();
}

std::string Screen::RowText(int row) const {
  return TextAt(row, 1, Columns);
}

std::string Screen::TextAt(int row, int column, int length) const {
  std::string s;
  // Cut at column 80, so the result may be shorter than length; row and column must be 1 or more.
  for (int c = column; c < column + length && c <= Columns; ++c)
    s += static_cast<char>(At(row, c).ch);
  return s;
}

std::string Screen::RowUtf8(int row) const {
  return Cp437ToUtf8(RowText(row));
}

std::string Screen::Dump() const {
  std::string out;
  for (int r = 1; r <= Rows; ++r) {
    if (r < 10) out += ' ';
    out += std::to_string(r);
    out += '|';
    out += RowUtf8(r);
    out += "|\n";
  }
  return out;
}

}  // namespace kestrane::console
