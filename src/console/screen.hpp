// The 25 x 80 cell grid with its cursor and current colours, and the
// cursor-based text output. Plain data: a test can read any cell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrane::console {

inline constexpr int Rows = 25;
inline constexpr int Columns = 80;
inline constexpr std::size_t CellCount = std::size_t{Rows} * Columns;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// The attribute that text written in these colours gets: foreground 16-31
// is colour (foreground - 16) blinking.
std::uint8_t TextAttribute(int foreground, int background);

// A foreground and background colour pair, as SetColors takes them.
struct Colours {
  int foreground;
  int background;
};

// The numeric print format: sign position, digits, one trailing blank.
std::string FormatNumber(long value);

class Screen {
 public:
  Screen() { cells_.fill(Cell{}); }

  Cell& At(int row, int column) { return cells_[Index(row, column)]; }
  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }
  const std::array<Cell, CellCount>& Cells() const { return cells_; }

  void ClearScreen();
  void MoveCursor(std::optional<int> row, std::optional<int> column);  // failure 5 out of range
  void ShowCursor(bool visible) { cursorVisible_ = visible; }
  void SetColors(std::optional<int> foreground, std::optional<int> background);
  void PutText(std::string_view text);
  void PutLine(std::string_view text = {});
  // One text at (row, column) in these colours: SetColors, MoveCursor and
  // PutText (or PutLine) in one call; the colours stay in force.
  void PutAt(int row, int column, Colours colours, std::string_view text);
  void PutLineAt(int row, int column, Colours colours, std::string_view text);
  void PutNumber(long value) { PutText(FormatNumber(value)); }
  void PutNumberLine(long value) { PutLine(FormatNumber(value)); }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  bool CursorVisible() const { return cursorVisible_; }
  int Foreground() const { return foreground_; }
  int Background() const { return background_; }

  // The characters of one row as CP437 bytes, and as UTF-8 for messages.
  std::string RowText(int row) const;
  std::string RowUtf8(int row) const;
  // Characters from (row, column) on, `length` of them.
  std::string TextAt(int row, int column, int length) const;
  // All 25 rows as UTF-8, numbered, for a failing test's message.
  std::string Dump() const;

 private:
  static int Index(int row, int column) { return (row - 1) * Columns + (column - 1); }
  void LineEnd();

  std::array<Cell, CellCount> cells_{};
  int row_ = 1;
  int column_ = 1;
  bool cursorVisible_ = true;
  int foreground_ = 7;
  int background_ = 0;
};

}  // namespace kestrane::console
