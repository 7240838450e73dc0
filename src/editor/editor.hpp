// The PAK editor: edit menu, card entry, browse and correct. It uses the PAK
// selection (its listing) and what stands under it: the key waits, the
// program state, the record codec and the record file.
#pragma once

#include <cstdint>
#include <string>

#include "base/failure.hpp"
#include "state/program.hpp"

namespace kestrane::editor {

Door EnterEditMenu(Program& p);
Door ShowEditMenu(Program& p);
Door ShowPakList(Program& p);
Door EnterCards(Program& p);
Door BrowsePak(Program& p);

// The editor's PAK name screen: the listing, two prompt lines and the name
// field of `positions` at row 22, column 49. The name typed (EditPakName) is
// opened as the editor's PAK (p.st.PakFile) as the marked step `site`, and
// its records counted into EditRecordCount.
void AskAndOpenEditPak(Program& p, const std::string& firstLine, const std::string& secondLine,
                       int positions, console::FailureSite site);

// The header and the seven lines of EditLines in the card box.
void ShowCard(Program& p);
// The screen of the card entry and the browse: the frame and the card box.
void DrawCardScreen(Program& p);
// Asks for a line (1-7), lets it be retyped into EditLines, shows the card.
void CorrectLine(Program& p);
// EditLines as record EditCardNumber of the open PAK, durable on return.
void WriteCard(Program& p);
// The command box of the browse screen.
void ShowEditCommands(Program& p);
// EditLines from RecordText, by the fixed positions of the record.
void SplitRecord(Program& p);

}  // namespace kestrane::editor
