// Terminal input bytes -> the program's key texts (one character, or NUL plus
// a scan code). Pure: the caller owns the bytes and the clock, so a lone Esc,
// a sequence split across reads and every terminal's dialect can be tested.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.hpp"

namespace kestrane::terminal {

// How long a lone Esc (or the start of a longer sequence) waits for the rest
// of a sequence before it counts as the Esc key.
inline constexpr std::chrono::milliseconds EscapeTimeout{25};

// A sequence the terminal's own description names, e.g. its F1 string.
struct KeySequence {
  std::string bytes;
  std::string key;
};

// Where the decoder stands in a bracketed paste (ESC [ 200 ~ text ESC [ 201 ~).
// AfterCr: inside one, just after a carriage return, so that a line feed
// following it does not count as a second line end.
enum class PasteState { Off, On, AfterCr };

struct DecodedKeys {
  std::vector<console::Key> keys;
  // Bytes used from the front of the input; the rest is the start of a
  // sequence still waiting for more bytes.
  std::size_t consumed = 0;
  // The paste state after the bytes consumed, for the next call.
  PasteState paste = PasteState::Off;
};

// Decodes as much of `bytes` as can be decided. `sinceLastByte` is the time
// since the last of them arrived: once it reaches EscapeTimeout an unfinished
// sequence is decided as it stands (a lone Esc becomes the Esc key).
// Sequences in `extra` are tried before the built-in xterm, VT220, rxvt,
// screen and Linux console forms. UTF-8 becomes CP437; characters without a
// CP437 form, modified keys and unknown sequences are dropped.
// Inside a paste (`paste` is where the last call left off) only text counts:
// characters, and line ends as Enter; control characters and sequences are
// dropped, so a paste can never press F1, Ctrl-C or Esc.
DecodedKeys DecodeKeys(std::string_view bytes, std::chrono::milliseconds sinceLastByte,
                       std::span<const KeySequence> extra = {}, PasteState paste = PasteState::Off);

}  // namespace kestrane::terminal
