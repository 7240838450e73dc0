#include <array>

#include "base/failure.hpp"
#include "console/keys.hpp"
#include "console/window.hpp"
#include "editor/editor.hpp"
#include "input/keywait.hpp"
#include "pak/record.hpp"
#include "selection/listing.hpp"
#include "state/prepare.hpp"

namespace kestrane::editor {

using console::DrawFrame;
using console::DrawWindow;
using console::MakeAttribute;

Door EnterEditMenu(Program& p) {
  // The reset also takes the F1 trap away: inside the editor F1 is a key.
  FullReset(p);
  p.st.ErrorTrapInstalled = true;
  return Door::ShowEditMenu;
}

Door ShowEditMenu(Program& p) {
  static constexpr std::array<const char*, 4> kItems{
      " Show Memory Packs (PAKs) On Disk ",
      " ADD TO or CREATE NEW Bible PAKs ",
      " REVIEW and EDIT Exisiting PAKs ",
      " RETURN To The MAIN Program ",
  };
  auto& con = p.con;
  // Every way in has closed its PAK already; a trap recovery must not keep
  // one open either.
  ClosePakFile(p);
  console::DrawMenuScreen(con, {3, 32, 20, 33, "E D I T   M E N U", 9, 9}, kItems);
  con.SetColors(7, 0);
  for (;;) {
    input::WaitKey(p);
    const std::string& k = p.st.typedKey;
    if (k == "1") return Door::ShowPakList;
    if (k == "2") return Door::EnterCards;
    if (k == "3") return Door::BrowsePak;
    if (k == "4") {
      PrepareConsole(p);
      PrepareTables(p);
      return Door::EnterMainMenu;
    }
  }
}

namespace {
// The listing of the PAKs on disk. With none, the listing stops after its
// path line and the screen goes on: the first PAK must still be creatable.
void ListPaks(Program& p) {
  try {
    console::ListFiles(p.con, "*.PAK");
  } catch (const console::Failure& f) {
    if (f.number != console::failure::FileNotFound) throw;
  }
}
}  // namespace

Door ShowPakList(Program& p) {
  auto& con = p.con;
  con.ClearScreen();
  DrawFrame(con);
  con.SetColors(15, 1);
  ListPaks(p);
  con.PutAt(25, 33, {15, 1}, "Press ESC For Menu");
  do {
    input::WaitKey(p);
  } while (p.st.typedKey != console::key::Esc);
  return Door::ShowEditMenu;
}

void AskAndOpenEditPak(Program& p, const std::string& firstLine, const std::string& secondLine,
                       int positions, console::FailureSite site) {
  auto& con = p.con;
  con.ClearScreen();
  DrawFrame(con);
  con.SetColors(15, 1);
  ListPaks(p);
  DrawWindow(con, 20, 4, 4, 73, MakeAttribute(0, 7), 1, 2);
  con.PutLineAt(21, 6, {0, 7}, firstLine);
  con.PutLineAt(22, 6, {0, 7}, secondLine);
  p.st.EditPakName = input::NameField(p, 22, 49, positions);
  auto& files = p.con.files();
  console::AtSite(site, [&] {
    // The name as typed; on a file system that tells letter case apart, an
    // existing PAK spelt in other letters is still the one meant.
    p.st.PakFile = files.OpenRandom(files.Resolve(p.st.EditPakName), pak::RecordLength);
  });
  p.st.EditRecordCount = static_cast<long>(pak::RecordCountForLength(p.st.PakFile.Length()));
}

}  // namespace kestrane::editor
