// The PAK editor: edit menu, card entry, browse and correct.
#pragma once

#include <cstdint>
#include <string>

#include "console/failure.hpp"
#include "state/program.hpp"

namespace kestrane::editor {

Door EnterEditMenu(Program& p);
Door ShowEditMenu(Program& p);
Door ShowPakList(Program& p);
Door EnterCards(Program& p);
Door BrowsePak(Program& p);

// The editor's PAK name screen: the listing, two prompt lines and the name
// field at row 22, column 49. Sets EditPakName.
void AskEditPakName(Program& p, const std::string& firstLine, const std::string& secondLine,
                    int positions);

// The header and the seven lines of EditLines in the card box.
void ShowCard(Program& p);
// Asks for a line (1-7), lets it be retyped into EditLines, shows the card.
void CorrectLine(Program& p);
// EditLines as record EditCardNumber of the open PAK, durable on return.
void WriteCard(Program& p);
// The command box of the browse screen.
void ShowEditCommands(Program& p);
// EditLines from RecordText, by the fixed positions of the record.
void SplitRecord(Program& p);

// Opens EditPakName as the editor's PAK (p.st.PakFile) as the marked step
// `site` and counts its records into EditRecordCount.
void OpenEditPak(Program& p, console::FailureSite site);

}  // namespace kestrane::editor
