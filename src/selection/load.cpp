#include <algorithm>

#include "base/failure.hpp"
#include "console/window.hpp"
#include "pak/record.hpp"
#include "selection/selection.hpp"
#include "state/prepare.hpp"

namespace kestrane::pak {

using console::AtSite;
using console::FailureSite;

namespace {

void ShowLoadingScreen(Program& p, const std::string& name) {
  auto& con = p.con;
  console::DrawFrame(con);
  console::DrawWindow(con, 12, 8, 3, 65, console::MakeAttribute(0, 7), 4, 2);
  con.PutAt(13, 9, {1, 7}, "                       Loading ");
  con.PutLine(UpperCase(name));
}

// Opens the chosen name. A missing name that cannot be created (a read-only
// directory) is simply not there: that is "file not found", which sends the
// user back to the selection, rather than a permission failure that would end
// the program.
console::RandomFile OpenChosen(Program& p, const std::string& name) {
  auto& files = p.con.files();
  try {
    return files.OpenRandom(name, RecordLength);
  } catch (const console::Failure& f) {
    if (f.number == console::failure::PermissionDenied && !files.Exists(name))
      console::RaiseError(console::failure::FileNotFound, f.detail);
    throw;
  }
}

}  // namespace

LoadOutcome LoadPak(Program& p, const std::string& name) {
  auto& con = p.con;
  auto& st = p.st;
  ShowLoadingScreen(p, name);
  // The box is on the terminal before the file is opened and read.
  con.Present();

  // Typed names are matched without regard to letter case when the exact
  // name is not there.
  const std::string onDisk = con.files().Resolve(name);
  AtSite(FailureSite::OpenChosenPak, [&] { st.PakFile = OpenChosen(p, onDisk); });

  // Removed only while it is still empty and no other program is writing
  // it: an editor may have just created it for its first card.
  bool empty = AtSite(FailureSite::RemoveEmptyPak, [&] {
    return st.PakFile.Length() == 0 && con.files().RemoveIfEmpty(st.PakFile);
  });
  if (empty) return LoadOutcome::Empty;

  st.PakRecordCount = static_cast<long>(RecordCountForLength(st.PakFile.Length()));
  // The table holds 120 cards; a longer file is drilled on its first 120.
  const int cards = static_cast<int>(std::min<long>(st.PakRecordCount, CardCapacity));
  if (st.CardTable.size() < static_cast<std::size_t>(CardCapacity) + 1)
    st.CardTable.resize(CardCapacity + 1);
  for (int c = 1; c <= cards; ++c) {
    st.CardTable[static_cast<std::size_t>(c)] = DecodeRecord(st.PakFile.Read(c));
    con.PutLineAt(14, 39, {4, 7}, console::FormatNumber(c));
    con.SetColors(14, 0);
    con.Update();
  }
  st.CardCount = cards;
  // Nothing reads the file again: the drill and the printout use the table.
  st.PakFile.Close();
  con.SetColors(14, 0);
  return LoadOutcome::Loaded;
}

}  // namespace kestrane::pak
