// How an attribute byte is shown on a terminal with 8, 16 or 256 colours.
// Pure, so the mapping for every kind of terminal can be checked without one.
#pragma once

#include <cstdint>

namespace kestrane::terminal {

enum class ColourDepth { Mono, Eight, Sixteen, TwoFiftySix };

// The depth to use for a terminal reporting this many colours.
ColourDepth DepthFor(int colours);

// Terminal colour indices and video attributes for one attribute byte.
struct CellStyle {
  int foreground = 0;
  int background = 0;
  bool bold = false;     // stands in for the bright foregrounds with 8 colours
  bool blink = false;    // attribute bit 7
  bool reverse = false;  // monochrome only: a light background
  bool operator==(const CellStyle&) const = default;
};
CellStyle StyleFor(std::uint8_t attribute, ColourDepth depth);

// The VGA text palette (CGA order) as 0xRRGGBB.
extern const std::uint32_t VgaPalette[16];

// The xterm-256 index nearest to a colour, from the 6x6x6 cube and the grey
// ramp only: indices 0-15 follow the user's theme, these do not.
int NearestXterm256(std::uint32_t rgb);

}  // namespace kestrane::terminal
