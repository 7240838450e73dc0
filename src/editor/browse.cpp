#include "console/keys.hpp"
#include "console/window.hpp"
#include "editor/editor.hpp"
#include "pak/record.hpp"
#include "state/prepare.hpp"

namespace kestrane::editor {

using console::DrawFrame;
using console::DrawWindow;
using console::MakeAttribute;

void ShowEditCommands(Program& p) {
  auto& con = p.con;
  DrawWindow(con, 15, 8, 5, 66, MakeAttribute(0, 3), 1, 2);
  con.SetColors(0, 3);
  con.MoveCursor(16, 33);
  con.PutText(" EDIT COMMANDS ");
  con.SetColors(0, 3);
  con.MoveCursor(17, 10);
  con.PutLine(" <E>  - EDIT Current Verse");
  con.MoveCursor(18, 10);
  con.PutLine("<Esc> - RETURN to Main Menu");
  con.MoveCursor(17, 42);
  con.PutLine("<PgUp> - SEARCH to TOP of file");
  con.MoveCursor(18, 42);
  con.PutLine("<PgDn> - SEARCH to END of file");
}

void SplitRecord(Program& p) {
  // By position, as loading reads a PAK: a "\" typed inside a line is text,
  // and a short or damaged record gives blanks, never another card's text.
  pak::ScriptureCard card = pak::DecodeRecord(p.st.RecordText);
  p.st.EditLines[1] = card.reference;
  for (int k = 1; k <= pak::LineCount; ++k) p.st.EditLines[k + 1] = card.lines[k - 1];
}

Door BrowsePak(Program& p) {
  auto& con = p.con;
  auto& st = p.st;
  AskEditPakName(p, "Select the Memory PAK file from above that you would like to review  ",
                 "or edit by typing the complete file name: ", 13);
  OpenEditPak(p, console::FailureSite::OpenBrowsePak);
  if (st.PakFile.Length() == 0 && con.files().RemoveIfEmpty(st.PakFile)) {
    // A name that did not exist was created by the open: leave nothing
    // behind, unless another program has written a card into it meanwhile.
    ClosePakFile(p);
    con.ClearScreen();
    return Door::ShowEditMenu;
  }
  st.EditCardNumber = 1;
  con.ClearScreen();
  DrawFrame(con);
  DrawWindow(con, 4, 3, 9, 76, MakeAttribute(0, 7), 1, 2);
  ShowEditCommands(p);

  bool readCard = true;
  for (;;) {
    if (readCard) {
      // One record read per card shown: the size of the PAK does not matter.
      st.RecordText = st.PakFile.Read(st.EditCardNumber);
      SplitRecord(p);
    }
    ShowCard(p);
    readCard = false;
    con.SetColors(15, 1);
    for (;;) {
      st.BrowseKey = con.WaitForKey();
      const std::string& k = st.BrowseKey;
      if (k == console::key::Esc) {
        ClosePakFile(p);
        return Door::ShowEditMenu;
      }
      if (k == "e" || k == "E") {
        CorrectLine(p);
        WriteCard(p);
        DrawWindow(con, 17, 3, 4, 77, MakeAttribute(0, 1), 0, 0);
        ShowEditCommands(p);
        break;
      }
      if (k == console::key::PgDn) {
        if (st.EditCardNumber >= st.EditRecordCount) {
          con.Tone(60, 3);
          continue;
        }
        ++st.EditCardNumber;
        readCard = true;
        break;
      }
      if (k == console::key::PgUp) {
        if (st.EditCardNumber <= 1) {
          con.Tone(60, 3);
          continue;
        }
        --st.EditCardNumber;
        readCard = true;
        break;
      }
    }
  }
}

}  // namespace kestrane::editor
