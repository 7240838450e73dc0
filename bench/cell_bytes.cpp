// The reference for the bytes of one drill card cycle: what just the changed
// cells cost with plain cursor moves and 256-colour changes. It runs the same
// drill on the headless console and prints that number.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/cp437.hpp"
#include "headless/headless.hpp"
#include "pak/record.hpp"
#include "shell/run.hpp"
#include "state/prepare.hpp"

using namespace kestrane;
using Grid = std::array<console::Cell, console::Rows * console::Columns>;

namespace {

// Each row is scanned left to right, and a run of adjacent changed cells pays for one cursor move;
// an unchanged cell or a new row ends the run. Two neighbouring changed letters starting at row 5,
// column 10, in one new colour cost 7 + 19 + 2 = 28 bytes.
std::size_t ChangedCellBytes(const Grid& from, const Grid& to) {
  std::size_t bytes = 0;
  // Kept across runs and rows, as a terminal keeps its colour until told otherwise.
  int lastAttr = -1;
  for (int r = 0; r < console::Rows; ++r) {
    bool inRun = false;
    for (int c = 0; c < console::Columns; ++c) {
      const auto& a = from[r * console::Columns + c];
      const auto& b = to[r * console::Columns + c];
      if (a == b) {
        inRun = false;
        continue;
      }
      if (!inRun)
        bytes += std::to_string(r + 1).size() + std::to_string(c + 1).size() + 4;  // ESC[r;cH
      inRun = true;
      if (b.attr != lastAttr) {
        // A flat price: the fixed characters take 16 bytes, which leaves three digits for N and M
        // together.
        bytes += 19;  // ESC[0;38;5;N;48;5;Mm
        lastAttr = b.attr;
      }
      std::string u;
      console::AppendUtf8(u, console::Cp437ToUnicode(b.ch));
      bytes += u.size();
    }
  }
  return bytes;
}

}  // namespace

int main() {
  std::string dir = (std::filesystem::temp_directory_path() / "kestrane-cells").string();
  std::filesystem::create_directories(dir);
  std::string pak;
  for (int i = 1; i <= 20; ++i) {
    pak::ScriptureCard card;
    char ref[16];
    std::snprintf(ref, sizeof ref, "CARD %03d", i);
    card.reference = pak::Fit(ref, 15);
    for (int k = 1; k <= 6; ++k) {
      std::string line;
      // Three repeats of 24 characters make 72, enough to fill the 70 of a line.
      for (int t = 0; t < 3; ++t) line += "Line " + std::to_string(k) + " of card " + ref + " ";
      card.lines[k - 1] = pak::Fit(line, 70);
    }
    pak += pak::EncodeRecord(card);
  }
  std::FILE* f = std::fopen((dir + "/BENCH.PAK").c_str(), "wb");
  std::fwrite(pak.data(), 1, pak.size(), f);
  std::fclose(f);

  console::HeadlessPlatform hp(dir);
  console::Console con(hp.platform());
  Program p(con);
  std::vector<Grid> waits;
  // Keeps the whole screen as it stood at each wait for a key, so it has to be set before the
  // doors run.
  hp.onKeyWait = [&] { waits.push_back(con.Cells()); };
  hp.Keys({"1"}).Type("BENCH.PAK\r").Keys({"1", " ", "1", " ", "1"});
  PrepareConsole(p);
  PrepareTables(p);
  try {
    shell::RunDoors(p, Door::EnterMainMenu);
  } catch (const console::ScriptEnded&) {
  }
  std::filesystem::remove_all(dir);
  // The waits: menu, 10 name keys, direction, then question, score, question.
  if (waits.size() < 15) {
    std::fprintf(stderr, "drill did not run (%zu key waits)\n", waits.size());
    return 1;
  }
  // Entries 0 to 11 are the menu, the ten name keys and the direction; 12 to 13 is then question
  // to score, and 13 to 14 score to next question.
  std::size_t q = 12;
  std::printf("%zu\n", ChangedCellBytes(waits[q], waits[q + 1]) +
                           ChangedCellBytes(waits[q + 1], waits[q + 2]));
  return 0;
}
