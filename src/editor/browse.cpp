#include "console/keys.hpp"
#include "console/window.hpp"
#include "editor/editor.hpp"
#include "pak/record.hpp"
#include "state/prepare.hpp"

namespace kestrane::editor {

using console::DrawWindow;
using console::MakeAttribute;

void ShowEditCommands(Program& p) {
  auto& con = p.con;
  DrawWindow(con, 15, 8, 5, 66, MakeAttribute(0, 3), 1, 2);
  con.PutAt(16, 33, {0, 3}, " EDIT COMMANDS ");
  con.PutLineAt(17, 10, {0, 3}, " <E>  - EDIT Current Verse");
  con.PutLineAt(18, 10, {0, 3}, "<Esc> - RETURN to Main Menu");
  con.PutLineAt(17, 42, {0, 3}, "<PgUp> - SEARCH to TOP of file");
  con.PutLineAt(18, 42, {0, 3}, "<PgDn> - SEARCH to END of file");
}

void SplitRecord(Program& p) {
  // By position, as loading reads a PAK: a "\" typed inside a line is text,
  // and a short or damaged record gives blanks, never another card's text.
  pak::ScriptureCard card = pak::DecodeRecord(p.st.RecordText);
  p.st.EditLines[1] = card.reference;
  for (int k = 1; k <= pak::LineCount; ++k) p.st.EditLines[k + 1] = card.lines[k - 1];
}

namespace {

// One record read per card shown: the size of the PAK does not matter.
void ReadCard(Program& p) {
  p.st.RecordText = p.st.PakFile.Read(p.st.EditCardNumber);
  SplitRecord(p);
}

// The next key that does something: Esc, E, or a page key with a card to
// page to. A page key at either end sounds the tone; other keys are ignored.
const std::string& AwaitBrowseKey(Program& p) {
  auto& st = p.st;
  for (;;) {
    st.BrowseKey = p.con.WaitForKey();
    const std::string& k = st.BrowseKey;
    if (k == console::key::Esc || k == "e" || k == "E") return k;
    const bool down = k == console::key::PgDn;
    if (!down && k != console::key::PgUp) continue;
    if (down ? st.EditCardNumber < st.EditRecordCount : st.EditCardNumber > 1) return k;
    p.con.Tone(60, 3);
  }
}

}  // namespace

Door BrowsePak(Program& p) {
  auto& con = p.con;
  auto& st = p.st;
  AskAndOpenEditPak(p, "Select the Memory PAK file from above that you would like to review  ",
                    "or edit by typing the complete file name: ", 13,
                    console::FailureSite::OpenBrowsePak);
  if (st.PakFile.Length() == 0 && con.files().RemoveIfEmpty(st.PakFile)) {
    // A name that did not exist was created by the open: leave nothing
    // behind, unless another program has written a card into it meanwhile.
    ClosePakFile(p);
    con.ClearScreen();
    return Door::ShowEditMenu;
  }
  st.EditCardNumber = 1;
  DrawCardScreen(p);
  ShowEditCommands(p);

  ReadCard(p);
  for (;;) {
    ShowCard(p);
    con.SetColors(15, 1);
    const std::string& k = AwaitBrowseKey(p);
    if (k == console::key::Esc) {
      ClosePakFile(p);
      return Door::ShowEditMenu;
    }
    if (k == "e" || k == "E") {
      CorrectLine(p);
      WriteCard(p);
      DrawWindow(con, 17, 3, 4, 77, MakeAttribute(0, 1), 0, 0);
      ShowEditCommands(p);
    } else {
      st.EditCardNumber += k == console::key::PgDn ? 1 : -1;
      ReadCard(p);
    }
  }
}

}  // namespace kestrane::editor
