// The cards of a PAK's bytes as study asks them, each verse both ways, and
// the key a PAK goes by in the logs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pak/card.hpp"

namespace kestrane::pak {

// One card of a PAK as study asks it.
struct StudyCard {
  std::string pak;        // "WORD.PAK"
  std::string reference;  // UTF-8, trailing blanks dropped
  pak::ScriptureCard card;
  Way way = Way::ReferenceToVerse;
};

// One card by its PAK and reference alone, for counting and scheduling
// cards, not showing them: a quarter of a StudyCard's size.
struct CardKey {
  std::string pak;
  std::string reference;
  Way way = Way::ReferenceToVerse;
};

// The cards of PAK bytes, every record (a blank record is no card), each
// reference once (the first record of a repeated reference), both ways.
// Without `withText`, each card's text and padded reference are left empty
// (for counting cards, not showing them).
std::vector<StudyCard> CardsOfPak(const std::string& pakName, std::string_view bytes,
                                  bool withText = true);
// The same, appended to `out`.
void AppendCardsOfPak(const std::string& pakName, std::string_view bytes, bool withText,
                      std::vector<StudyCard>& out);

// The same cards as keys, appended to `out`.
void AppendCardKeysOfPak(const std::string& pakName, std::string_view bytes,
                         std::vector<CardKey>& out);

// The key a PAK is known by in the log: its file name without directory,
// upper-cased.
std::string PakKey(std::string_view fileName);

}  // namespace kestrane::pak
