/*
 * Paints the title screen and holds it until a key is pressed, then leads on to the main menu. The
 * big word is built from rectangles: a glyph table gives each letter's boxes relative to its
 * corner, and the screen routine shifts them into place and draws each as a window. The lines of
 * text below are padded to fixed widths so that they sit centred in their fields.
 */
#include <array>
#include <string>
#include <vector>

#include "base/version.hpp"
#include "console/window.hpp"
#include "shell/shell.hpp"

namespace kestrane::shell {

namespace {

// A box of a block letter, relative to the letter's top-left corner: each
// letter is 8 columns by 10 rows, strokes two cells thick.
struct Box {
  int row, column, height, width;
};

// The tables are static, so the returned reference stays valid after the call. Any letter without
// a case comes out as N, so a new letter in the word needs its own table and case.
const std::vector<Box>& Glyph(char letter) {
  static const std::vector<Box> K{{0, 0, 10, 2}, {4, 2, 2, 2}, {2, 4, 2, 2},
                                  {0, 6, 2, 2},  {6, 4, 2, 2}, {8, 6, 2, 2}};
  static const std::vector<Box> E{{0, 0, 10, 2}, {0, 2, 2, 6}, {4, 2, 2, 4}, {8, 2, 2, 6}};
  static const std::vector<Box> S{
      {0, 0, 2, 8}, {2, 0, 2, 2}, {4, 0, 2, 8}, {6, 6, 2, 2}, {8, 0, 2, 8}};
  static const std::vector<Box> T{{0, 0, 2, 8}, {2, 3, 8, 2}};
  static const std::vector<Box> R{{0, 0, 10, 2}, {0, 2, 2, 4}, {0, 6, 6, 2},
                                  {4, 2, 2, 4},  {6, 4, 2, 2}, {8, 6, 2, 2}};
  static const std::vector<Box> A{{0, 1, 2, 6}, {2, 0, 8, 2}, {2, 6, 8, 2}, {5, 2, 2, 4}};
  static const std::vector<Box> N{{0, 0, 10, 2}, {1, 2, 2, 1}, {3, 3, 2, 1},
                                  {5, 4, 2, 1},  {7, 5, 2, 1}, {0, 6, 10, 2}};
  switch (letter) {
    case 'K':
      return K;
    case 'E':
      return E;
    case 'S':
      return S;
    case 'T':
      return T;
    case 'R':
      return R;
    case 'A':
      return A;
    default:
      return N;
  }
}

// Centres a text in a field of exactly `width` characters.
std::string Centred(std::string_view text, std::size_t width) {
  // Cutting the text first keeps the unsigned subtraction below from wrapping when the text is
  // longer than the field.
  std::string s(text.substr(0, width));
  // An odd space goes to the right: 50 characters in a field of 71 get 10 blanks before and 11
  // after.
  std::size_t left = (width - s.size()) / 2;
  return std::string(left, ' ') + s + std::string(width - s.size() - left, ' ');
}

}  // namespace

Door ShowTitle(Program& p) {
  using console::DrawWindow;
  using console::MakeAttribute;
  auto& con = p.con;
  con.ClearScreen();
  console::DrawFrame(con);
  // The letters stand on rows 3-12 with their shadows on row 13; eight
  // letters of 8 columns with one between them fill columns 4-75.
  const std::string word = "KESTRANE";
  for (std::size_t i = 0; i < word.size(); ++i) {
    int left = 4 + 9 * static_cast<int>(i);
    // Box offsets are added to row 3 and the letter's left column: the foot of the K, {8, 6, 2,
    // 2}, lands on row 11, column 10. The last E starts at column 67.
    for (const Box& b : Glyph(word[i]))
      DrawWindow(con, 3 + b.row, left + b.column, b.height, b.width, MakeAttribute(15, 15), 0, 2);
  }
  DrawWindow(con, 16, 4, 6, 74, MakeAttribute(0, 7), 1, 2);
  static constexpr std::array<const char*, 4> kPublisher{
      "KESTRANE - Scripture memory drills at the keyboard",
      "Drill the verses of a Memory PAK either way round, score yourself,",
      "retest the verses you missed, review your scores and print your PAKs.",
      "Build your own Memory PAKs in the editor. Free software, no warranty.",
  };
  // The rows 17 to 20 lie inside the panel, which starts at row 16 and is 6 high; each text fills
  // columns 5 to 75.
  for (int i = 0; i < 4; ++i) con.PutAt(17 + i, 5, {0, 7}, Centred(kPublisher[i], 71));
  con.PutAt(23, 14, {15, 1}, Centred(std::string("Version ") + Version, 56));
  con.PutAt(24, 4, {15, 1},
            Centred("Report problems and suggestions through the project's issue tracker", 76));
  con.PutAt(25, 30, {15, 1}, "Press Any Key to Continue");
  // Drops keys typed before the screen was up, which would otherwise dismiss it at once.
  con.FlushKeyboard();
  con.WaitForKey();
  con.Tone(500, 0.01);
  con.Tone(100, 0);
  return Door::EnterMainMenu;
}

}  // namespace kestrane::shell
