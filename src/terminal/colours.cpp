/*
 * Splits a text attribute byte into foreground, background and blink, and expresses them in the
 * colours a terminal has. DepthFor turns a colour count into the depth StyleFor switches on. At
 * 256 colours the indices come from a table filled once by nearest-colour search over VgaPalette.
 */
#include "terminal/colours.hpp"

#include <array>

namespace kestrane::terminal {

const std::uint32_t VgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

// CGA numbers its colours blue-green-red, ANSI red-green-blue.
constexpr int AnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Takes 16 to 255 only, as a lower index would read before Level. Index 208 leaves 192, levels 5,
// 2 and 0, so 0xFF8700.
std::uint32_t Xterm256Rgb(int index) {
  if (index >= 232) {
    std::uint32_t v = 8 + 10 * static_cast<std::uint32_t>(index - 232);
    return v << 16 | v << 8 | v;
  }
  static constexpr std::uint32_t Level[6] = {0, 95, 135, 175, 215, 255};
  int i = index - 16;
  return Level[i / 36] << 16 | Level[i / 6 % 6] << 8 | Level[i % 6];
}

long Distance(std::uint32_t a, std::uint32_t b) {
  long d = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    long x = static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
    d += x * x;
  }
  return d;
}

const std::array<int, 16>& Palette256() {
  static const std::array<int, 16> table = [] {
    std::array<int, 16> t{};
    for (int c = 0; c < 16; ++c) t[c] = NearestXterm256(VgaPalette[c]);
    return t;
  }();
  return table;
}

}  // namespace

int NearestXterm256(std::uint32_t rgb) {
  int best = 16;
  // A tie keeps the lower index. 0xAAAAAA ends at 248, the grey 168, nearer than the cube's 175.
  for (int i = 17; i < 256; ++i)
    if (Distance(Xterm256Rgb(i), rgb) < Distance(Xterm256Rgb(best), rgb)) best = i;
  return best;
}

ColourDepth DepthFor(int colours) {
  if (colours >= 256) return ColourDepth::TwoFiftySix;
  if (colours >= 16) return ColourDepth::Sixteen;
  if (colours >= 8) return ColourDepth::Eight;
  return ColourDepth::Mono;
}

CellStyle StyleFor(std::uint8_t attribute, ColourDepth depth) {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  CellStyle s;
  s.blink = (attribute & 0x80) != 0;
  switch (depth) {
    case ColourDepth::TwoFiftySix:
      s.foreground = Palette256()[fg];
      s.background = Palette256()[bg];
      break;
    case ColourDepth::Sixteen:
      // The table holds the eight hues only, so the bright bit is added back: 9 becomes 4 + 8 =
      // 12.
      s.foreground = AnsiOf[fg & 7] + (fg & 8);
      s.background = AnsiOf[bg];
      break;
    case ColourDepth::Eight:
      s.foreground = AnsiOf[fg & 7];
      s.background = AnsiOf[bg];
      s.bold = fg >= 8;
      break;
    case ColourDepth::Mono:
      s.bold = fg >= 8;
      // Black text on any other colour is reversed too: 0x20 reverses, 0x1F is only bold.
      s.reverse = bg != 0 && (bg == 7 || fg == 0);
      break;
  }
  return s;
}

}  // namespace kestrane::terminal
