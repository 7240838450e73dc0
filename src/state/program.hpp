// All program-wide state, with the names the program's behaviour uses. One
// struct, so that FullReset is one assignment and no field is forgotten.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "pak/card.hpp"
#include "pak/pak.hpp"
#include "state/door.hpp"
#include "storage/files.hpp"

namespace kestrane {

enum class RunModeKind { None, Drill, Retest, Printout };
enum class Direction { None, ReferenceToVerse, VerseToReference };

enum CardStatus : std::uint8_t {
  NotAsked = 0,
  Known = 1,
  Missed = 2,
  MissedOnRetest = 3,
  KnownOnRetest = 4,
};

struct State {
  // Program shell
  RunModeKind RunMode = RunModeKind::None;
  std::string LastKey;
  bool ErrorTrapInstalled = false;

  // Field routines
  std::string typedKey;
  int keyValue = 0;
  int fieldLength = 0;
  std::string fieldText;

  // The loaded PAK. CardTable[1..CardCount] are the cards; slot 0 is unused.
  std::vector<pak::ScriptureCard> CardTable;
  int CardCount = 0;
  long PakRecordCount = 0;
  std::string PakFileName;
  console::RandomFile PakFile;  // the PAK file while it is open

  // Drill
  Direction DrillMode = Direction::None;
  std::vector<std::uint8_t> StatusRV, StatusVR;  // [1..CardCapacity]
  int RemainingRV = 0, RemainingVR = 0;
  int AskedCount = 0, CorrectCount = 0, ScorePercent = 0;
  int CardIndex = 0;
  // Missed lists: entries 1..MissedCount at [0..MissedCount-1]; as large as
  // the card table needs.
  std::vector<pak::ScriptureCard> MissedListRV, MissedListVR;
  int MissedCountRV = 0, MissedCountVR = 0;
  int MissedLeftRV = 0, MissedLeftVR = 0;
  int MissedIndex = 0;
  std::vector<bool> RetestDone;  // done marks of the list being retested

  // Editor
  std::string EditPakName;
  long EditRecordCount = 0;
  long EditCardNumber = 0;
  std::array<std::string, 8> EditLines;  // [1..7]: reference, verse lines 1-6
  int EditLine = 0;
  std::string RecordText;
  std::string BrowseKey;
};

struct Program {
  explicit Program(console::Console& console) : con(console) {}
  console::Console& con;
  State st;
};

}  // namespace kestrane
