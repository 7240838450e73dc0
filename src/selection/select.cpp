#include "base/failure.hpp"
#include "console/window.hpp"
#include "input/keywait.hpp"
#include "selection/listing.hpp"
#include "selection/selection.hpp"

namespace kestrane::pak {

namespace {

void ShowSelectionScreen(Program& p) {
  auto& con = p.con;
  con.ClearScreen();
  console::DrawFrame(con);
  con.SetColors(15, 1);
  try {
    console::ListFiles(con, "*.PAK");
  } catch (const console::Failure& f) {
    // No PAK on disk: the listing stays empty and the prompt follows, so a
    // name can still be typed.
    if (f.number != console::failure::FileNotFound) throw;
  }
  console::DrawWindow(con, 20, 4, 4, 73, console::MakeAttribute(0, 7), 1, 2);
  con.PutLineAt(21, 6, {0, 7},
                "  Select the Memory PAK file from above by typing the complete file  ");
  con.PutLineAt(22, 6, {0, 7}, "  name (i.e., WORD.PAK):  ");
}

}  // namespace

void SelectAndLoadPak(Program& p) {
  for (;;) {
    ShowSelectionScreen(p);
    p.st.PakFileName = input::NameField(p, 22, 32, 12);  // used exactly as typed
    if (LoadPak(p, p.st.PakFileName) == LoadOutcome::Loaded) return;
  }
}

}  // namespace kestrane::pak
