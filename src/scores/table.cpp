// The review of previous scores: the log as a two-column table.
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "console/window.hpp"
#include "input/keywait.hpp"
#include "scores/score_log.hpp"
#include "scores/scores.hpp"
#include "state/prepare.hpp"

namespace kestrane::scores {

namespace {

using console::Failure;

constexpr const char* HeaderNames =
    "DATE  TIME  BIBLEPAK MODE NUM SCORE  \xB3  DATE  TIME  BIBLEPAK MODE NUM SCORE";
constexpr const char* HeaderRules =
    "===== ===== ======== ==== === =====  \xB3  ===== ===== ======== ==== === =====";
constexpr const char* Divider = "\xB3";
constexpr int FirstRow = 4;

// The colours the whole table is written in.
constexpr console::Colours kTable{15, 1};

void DrawTableFrame(Program& p) {
  console::DrawFrame(p.con);
  p.con.PutAt(25, 31, kTable, "Press Any Key For Menu");
}

void DrawHeaders(Program& p) {
  auto& con = p.con;
  con.PutAt(1, 40, kTable, "\xC2");
  con.PutAt(2, 3, kTable, HeaderNames);
  con.PutAt(3, 3, kTable, HeaderRules);
}

// One entry in the half of row `row` that starts at `offset` (0 left, 40
// right). Every field is cut to its column, so nothing a log holds can spill
// into its neighbour or the next row.
void PutEntry(Program& p, int row, int offset, const ScoreEntry& e) {
  p.con.PutAt(row, 3 + offset, kTable, e.date.substr(0, 5) + " ");
  p.con.PutAt(row, 9 + offset, kTable, e.time.substr(0, 5) + " ");
  p.con.PutAt(row, 15 + offset, kTable, UpperCase(e.pak.substr(0, 8)));
  p.con.PutAt(row, 24 + offset, kTable, e.mode.substr(0, 4));
  if (e.num < 1000) {
    p.con.PutAt(row, (e.num < 10 ? 30 : 29) + offset, kTable, console::FormatNumber(e.num));
  } else {
    // A PAK of a thousand records or more: its digits end where three
    // digits end, and the blank after the mode takes the fifth.
    std::string digits = std::to_string(e.num);
    p.con.PutAt(row, 33 - static_cast<int>(digits.size()) + offset, kTable, digits);
  }
  p.con.PutAt(row,
              (e.score < 10    ? 35
               : e.score < 100 ? 34
                               : 33) +
                  offset,
              kTable, console::FormatNumber(e.score));
  p.con.PutAt(row, 37 + offset, kTable, "%");
}

void PutEntries(Program& p, const std::vector<ScoreEntry>& entries) {
  int row = FirstRow;
  for (std::size_t i = 0; i < entries.size(); i += 2, ++row) {
    PutEntry(p, row, 0, entries[i]);
    p.con.PutAt(row, 40, kTable, Divider);
    if (i + 1 < entries.size()) PutEntry(p, row, 40, entries[i + 1]);
  }
}

// A log that cannot be read is said so in the table itself; the screen
// still waits for its key.
void PutFailure(Program& p, const Failure& f) {
  p.con.PutAt(FirstRow, 3, kTable, console::FailureText(f.number));
}

Door LeaveTable(Program& p) {
  input::AwaitKey(p);
  p.con.SetColors(7, 0);
  return Door::EnterMainMenu;
}

}  // namespace

Door ScoreTable(Program& p) {
  DrawTableFrame(p);
  // From here on this screen handles its own failures; the menu puts the
  // program-wide trap back in force.
  p.st.ErrorTrapInstalled = false;
  std::vector<ScoreEntry> entries;
  std::optional<Failure> failed;
  try {
    entries = RecentEntries(p.con.files(), ScoreLogName, TableCapacity);
  } catch (const Failure& f) {
    failed = f;
  }
  if (failed && failed->number == console::failure::FileNotFound) {
    // A log deleted behind our back is an empty log: make it again.
    failed.reset();
    try {
      EnsureScoreLog(p);
    } catch (const Failure& f) {
      failed = f;
    }
  }
  DrawHeaders(p);
  PutEntries(p, entries);
  if (failed) PutFailure(p, *failed);
  return LeaveTable(p);
}

// After an erase. The program-wide trap stays in force here, as for the
// delete before it: a log that cannot be made again ends the program.
Door EmptyScoreTable(Program& p) {
  p.con.ClearScreen();
  DrawTableFrame(p);
  EnsureScoreLog(p);
  DrawHeaders(p);
  return LeaveTable(p);
}

}  // namespace kestrane::scores
