// kestrane export --format audio NAME.PAK DIR: each card spoken into an audio
// file of its own (its reference, a pause, its verse), named by its order and
// reference, and a playlist (.m3u) of them in the PAK's order.
#pragma once

#include <string>
#include <vector>

#include "cli/command_kit.hpp"
#include "pak/card.hpp"

namespace kestrane::cli::internal {

struct AudioExport {
  std::string dir;
  std::string pakBase;  // "WORD.PAK", for the playlist's name
  bool ogg = false;     // Ogg Vorbis instead of WAV
  std::string voice;    // "" follows the text's language
  std::string rate;     // words a minute, "" for the voice's own
};

int ExportAudio(Io& io, const std::vector<pak::ScriptureCard>& cards, const AudioExport& how);

// "03 1 Cor 13.4-7": the order (as many digits as the count needs, two at
// least) and the reference, with nothing a phone's file system refuses.
std::string AudioFileStem(std::size_t order, std::size_t count, const std::string& reference);

}  // namespace kestrane::cli::internal
