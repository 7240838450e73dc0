// kestrane sync DIR: this directory's logs and PAKs exchanged with the other
// devices' through a folder they all share (a folder-sync tool's, a git work
// tree, a mounted share). Each device writes only DIR/<its id>/; it reads the
// others' folders from where it stopped the last time (SYNC.DAT keeps the
// marks), so every line comes over once. The git merge drivers merge the
// same files. It uses study/ (the history) and scores/ (score lines).
#pragma once

#include <string>
#include <vector>

namespace kestrane::sync {

inline constexpr const char* ConflictsName = "SYNC-CONFLICTS.TXT";
inline constexpr const char* ConflictMark = ".sync-conflict-";

struct SyncReport {
  std::string device;
  int partners = 0;
  long gradesIn = 0, gradesOut = 0;  // REVIEW.DAT lines carried
  long scoresIn = 0, scoresOut = 0;  // SCORE.DAT lines carried
  int cardsTaken = 0, conflicts = 0, renames = 0;
  bool cardsMoved = false;         // card or rename lines written or taken in
  std::vector<std::string> notes;  // what a person should know, one a line
};

// One exchange between the data directory `local` and the shared folder
// `shared` (which must exist). Conflict copies a carrier left in `local`
// are folded in first. Failures of local files throw console::Failure; a
// partner's folder or file that cannot be read is a note.
SyncReport Sync(const std::string& local, const std::string& shared);

// The git merge drivers: `ours` (%A) gets the merge of %O, %A and %B. For a
// log, the lines their side added since %O that ours lacks (a line ours
// took out since %O stays out); for a PAK, as MergePak with ours
// winning, the other side of a conflict told in `notes`. False when a file
// cannot be read or written.
bool MergeLogFiles(const std::string& base, const std::string& ours, const std::string& theirs,
                   std::vector<std::string>& notes);
bool MergePakFiles(const std::string& base, const std::string& ours, const std::string& theirs,
                   std::vector<std::string>& notes);

}  // namespace kestrane::sync
