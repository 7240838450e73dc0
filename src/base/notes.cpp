/*
 * Remembers the notes already said, so that Note lets each text through once, to standard error or
 * to a list that TakeHeldNotes empties, all under one mutex.
 */
#include "base/notes.hpp"

#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

namespace kestrane::console {

namespace {

std::mutex notesMutex;
bool notesHeld = false;
std::vector<std::string> heldNotes;
std::set<std::string> notesSaid;

}  // namespace

void Note(const std::string& text) {
  std::lock_guard<std::mutex> guard(notesMutex);
  if (!notesSaid.insert(text).second) return;
  if (notesHeld)
    heldNotes.push_back(text);
  else
    std::fprintf(stderr, "kestrane: %s\n", text.c_str());
}

void HoldNotes(bool hold) {
  std::lock_guard<std::mutex> guard(notesMutex);
  // Ending the hold prints nothing: kept notes wait for TakeHeldNotes.
  notesHeld = hold;
}

std::vector<std::string> TakeHeldNotes() {
  std::lock_guard<std::mutex> guard(notesMutex);
  return std::exchange(heldNotes, {});
}

}  // namespace kestrane::console
