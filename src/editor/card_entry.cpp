#include <string>

#include "console/window.hpp"
#include "editor/editor.hpp"
#include "input/keywait.hpp"
#include "pak/record.hpp"
#include "state/prepare.hpp"

namespace kestrane::editor {

using console::DrawFrame;
using console::DrawWindow;
using console::MakeAttribute;

namespace {

int LengthOfLine(int line) {
  return line == 1 ? pak::ReferenceLength : pak::LineLength;
}

std::string TypingLabel(int line) {
  return line == 1 ? "1:Reference : " : std::string(1, static_cast<char>('0' + line)) + ": ";
}

std::string DisplayLabel(int line) {
  return line == 1 ? "1: Reference >> " : std::string(1, static_cast<char>('0' + line)) + ": ";
}

// The field as typed, padded to the full length of its line, so that every
// separator of the record lands on its fixed byte.
std::string TypedLine(Program& p) {
  return pak::Fit(p.st.fieldText, p.st.fieldLength);
}

void ShowHeader(Program& p) {
  auto& con = p.con;
  con.PutLineAt(
      2, 30, {15, 1},
      " " + UpperCase(p.st.EditPakName) + " - VERSE" + console::FormatNumber(p.st.EditCardNumber));
}

void TypeEntryLine(Program& p, int line) {
  if (line == 1) ShowHeader(p);
  p.st.fieldLength = LengthOfLine(line);
  p.con.PutAt(line + 4, 4, {0, 7}, TypingLabel(line));
  input::EditField(p);
}

bool IsYes(const std::string& k) {
  return k == "Y" || k == "y";
}
bool IsNo(const std::string& k) {
  return k == "N" || k == "n";
}

void DrawPromptBox(Program& p, int background) {
  DrawWindow(p.con, 17, 3, 3, 76, MakeAttribute(0, background), 1, 2);
}

}  // namespace

void DrawCardScreen(Program& p) {
  p.con.ClearScreen();
  DrawFrame(p.con);
  DrawWindow(p.con, 4, 3, 9, 76, MakeAttribute(0, 7), 1, 2);
}

void ShowCard(Program& p) {
  auto& con = p.con;
  ShowHeader(p);
  for (int n = 1; n <= 7; ++n) con.PutLineAt(n + 4, 4, {0, 7}, DisplayLabel(n) + p.st.EditLines[n]);
}

void CorrectLine(Program& p) {
  auto& con = p.con;
  auto& st = p.st;
  for (;;) {
    DrawPromptBox(p, 3);
    con.PutAt(15, 3, {15, 1}, std::string(73, ' '));
    con.PutAt(16, 3, {15, 1}, std::string(73, ' '));
    con.PutAt(18, 4, {0, 3}, "                      Enter Line Number to Edit >>>          ");
    input::WaitKey(p);
    if (st.keyValue >= 1 && st.keyValue <= 7) break;
    con.Tone(60, 3);
  }
  st.EditLine = st.keyValue;
  con.PutLineAt(18, 55, {0, 3}, console::FormatNumber(st.EditLine));
  DrawPromptBox(p, 7);
  con.PutAt(15, 26, {15, 1}, "Type in correction and press ENTER");
  st.fieldLength = LengthOfLine(st.EditLine);
  con.PutAt(18, 4, {0, 7}, TypingLabel(st.EditLine));
  input::EditField(p);
  st.EditLines[st.EditLine] = TypedLine(p);
  con.PutAt(15, 26, {15, 1}, std::string(34, ' '));
  DrawPromptBox(p, 3);
  ShowCard(p);
}

namespace {
void EncodeCard(Program& p) {
  auto& st = p.st;
  pak::ScriptureCard card;
  card.reference = st.EditLines[1];
  for (int k = 1; k <= pak::LineCount; ++k) card.lines[k - 1] = st.EditLines[k + 1];
  st.RecordText = pak::EncodeRecord(card);
}

// A new card goes after the PAK's last record as it is on disk now, which
// another program may have added to; its number is where it went.
void AddCard(Program& p) {
  EncodeCard(p);
  p.st.EditCardNumber = p.st.PakFile.Append(p.st.RecordText);
}
}  // namespace

void WriteCard(Program& p) {
  // One write of the whole record, synced before the next question: a card
  // confirmed is on disk, and a record is never left half written.
  EncodeCard(p);
  p.st.PakFile.Write(p.st.EditCardNumber, p.st.RecordText);
}

Door EnterCards(Program& p) {
  auto& con = p.con;
  auto& st = p.st;
  AskAndOpenEditPak(p, "Select the Memory PAK file from above or enter the name of the PAK to",
                    "create by typing the complete file name:  ", 12,
                    console::FailureSite::OpenEntryPak);
  // New cards go after the last record; the records on disk are never read.
  st.EditCardNumber = st.EditRecordCount + 1;

  DrawCardScreen(p);
  DrawPromptBox(p, 3);
  for (;;) {
    con.PutLineAt(18, 17, {0, 3}, " Input your Reference and Verse and press ENTER ");
    for (int row = 5; row <= 11; ++row) con.PutLineAt(row, 4, {0, 7}, std::string(74, ' '));
    for (st.EditLine = 1; st.EditLine <= 7; ++st.EditLine) {
      TypeEntryLine(p, st.EditLine);
      st.EditLines[st.EditLine] = TypedLine(p);
    }

    for (;;) {
      con.PutLineAt(18, 15, {0, 3}, "      Is everything typed above correct (Y/N)?           ");
      input::WaitKey(p);
      if (IsYes(st.typedKey)) break;
      if (IsNo(st.typedKey)) CorrectLine(p);
    }
    AddCard(p);

    con.PutLineAt(18, 20, {0, 3}, "        Any More Verses (Y/N)?           ");
    do {
      input::WaitKey(p);
    } while (!IsYes(st.typedKey) && !IsNo(st.typedKey));
    if (IsNo(st.typedKey)) break;
    ++st.EditCardNumber;
  }
  ClosePakFile(p);
  return Door::ShowEditMenu;
}

}  // namespace kestrane::editor
