// The PAK notes and card notes of an import.
#include "cli/import_kit.hpp"

#include <string>
#include <vector>

#include "base/cp437.hpp"
#include "storage/files.hpp"
#include "text/engine.hpp"

namespace kestrane::cli::internal {

namespace {

// Turns what fitting changed on a card into notes, and warns when a PAK's name will not suit the
// program. NoteCard writes to the listings its caller passes in, with Plain joining the
// replacements into one list, while PakNotes writes straight to io.err. Neither changes the
// import's result.
std::string Plain(const std::vector<text::Approximation>& approximated) {
  std::string s;
  for (const auto& a : approximated) {
    if (!s.empty()) s += ", ";
    s += "\"" + a.original + "\" is written \"" + a.replacement + "\"";
  }
  return s;
}

}  // namespace

void NoteCard(const std::string& where, const std::string& reference, const ImportedCard& c,
              Listing& shortened, Listing& approximated) {
  if (!c.shortenedFrom.empty())
    if (auto* e = shortened.Line())
      *e << where << ": note: \"" << c.shortenedFrom << "\" is written \"" << reference
         << "\" to fit the card's 15 columns\n";
  if (!c.approximated.empty())
    if (auto* e = approximated.Line())
      *e << where << ": note: " << Plain(c.approximated)
         << ", the nearest letters code page 437 has\n";
}

std::string ReferenceOf(const pak::ScriptureCard& card) {
  // Trailing spaces on the card's reference are dropped; one of nothing but spaces gives an empty
  // string.
  std::string r = card.reference;
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return console::Cp437ToUtf8(r);
}
void PakNotes(Io& io, const PakTarget& target) {
  std::string base = BaseName(target.Name());
  if (!console::MatchesPattern("*.PAK", base))
    io.err << "kestrane: note: the program offers only *.PAK files; " << console::Cp437ToUtf8(base)
           << " will not be listed\n";
  // Measured in code page 437, one byte to a character: 12 still fits, 13 gets the note.
  if (base.size() > 12)
    io.err << "kestrane: note: the drill's name field holds 12 characters; "
           << console::Cp437ToUtf8(base) << " is longer and cannot be typed there\n";
}
}  // namespace kestrane::cli::internal
