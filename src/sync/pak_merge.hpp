// Two devices' copies of one PAK merged record by record, by reference,
// three-way against the copy both started from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrane::sync {

// A PAK's bytes as whole 441-byte records (a last part record is left out).
std::vector<std::string> RecordsOf(std::string_view bytes);
// The reference of a record, trailing blanks dropped ("" for a blank record).
std::string ReferenceOf(std::string_view record);
bool IsBlank(std::string_view record);

struct PakMerge {
  // Ours with theirs taken in: the same records at the same places, changed
  // where theirs changed a card, then the cards only theirs holds.
  std::vector<std::string> records;
  // A card both changed differently: the side not kept.
  struct Conflict {
    std::string reference;
    std::string kept, other;  // records
    bool keptOurs = true;
  };
  std::vector<Conflict> conflicts;
  // A card whose reference was corrected (the same verse under a new
  // reference, the old one gone): on our side, or taken from theirs.
  struct Rename {
    std::string from, to;
  };
  std::vector<Rename> renamed;  // each applied to `records`
  int changed = 0, added = 0;   // records taken from theirs
  int removed = 0;              // cards theirs took out, blanked in ours
};

// Which card stays when both sides changed one: ours, or the one whose
// record sorts first (the same on every device, whichever holds which).
enum class Winner { Ours, First };

// `ourBase`: our copy as we last gave it away, for our own corrections;
// `theirBase`: their copy as we last took it in (empty when never), against
// which their changes are told. A card neither changed stays ours. A card
// one side took out (in the base, gone from it) stays out unless the other
// side changed it; a changed card is never dropped, and a conflict's loser
// is reported.
PakMerge MergePak(const std::vector<std::string>& ourBase,
                  const std::vector<std::string>& theirBase, const std::vector<std::string>& ours,
                  const std::vector<std::string>& theirs, Winner winner);

}  // namespace kestrane::sync
