// kestrane study and kestrane due: their arguments, the cards of the PAKs
// named, and the due report. The study screens run on any console; the
// program's own wiring puts them on the terminal.
#pragma once

#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/command_line.hpp"
#include "base/problem.hpp"
#include "console/console.hpp"
#include "storage/files.hpp"
#include "study/session.hpp"

namespace kestrane::study {

struct StudyArgs {
  std::vector<std::string> paks;  // as given (UTF-8); none: every *.PAK here
  int newLimit = 10;
  double retention = 0.9;
  bool retentionGiven = false;  // else the log's parameters line's (or 0.9)
  bool cram = false;
  // due: the PAKs learnt as passages (study --passage): verse by verse,
  // reference to verse, at most `perDay` cards of a passage a day (0: no cap).
  bool passage = false;
  int perDay = 0;
};

// The options of due; study and progress take them too (progress refuses
// --cram and --new with a word of its own).
inline constexpr console::Option DueOptions[] = {
    {"--new", console::Takes::Value},
    {"--retention", console::Takes::Value},
    {"--cram"},
    {"--passage"},
    {"--context", console::Takes::Value},
    {"--per-day", console::Takes::Value},
};
// Due's line of the usage.
inline constexpr const char* DueUsageLine =
    "kestrane due [--new N] [--retention R] [--passage [--per-day N]] [NAME.PAK ...]\n";

// The PAKs named, --new, --retention and --cram, and due's --passage with
// --per-day N and --context N (0-3, what study shows; nothing due counts),
// from the words read against a command's options.
console::Expected<StudyArgs> StudyArgsOf(const console::Args& a);
// The same from the words after "due".
console::Expected<StudyArgs> ParseStudyArgs(const std::vector<std::string>& words);

// What LoadStudyCards read: every card of the PAKs it could read, their
// keys in the order read, and a line on the error stream's terms
// ("kestrane: due: A.PAK: not a PAK\n") for each PAK it left out.
template <class Card>
struct LoadedCards {
  std::vector<Card> cards;
  std::vector<std::string> paks;
  std::string skipped;
};
using StudyCards = LoadedCards<StudyCard>;

// Every card of the PAKs named, or of every *.PAK in `fs` when none is
// (each PAK once, however often named). A PAK that cannot be read is left
// out and said in `skipped`, the others loaded; the problem when no PAK is
// found, a name cannot be kept, or none could be read (the lines of each,
// for `command`). Without `withText` the cards carry no text (see
// CardsOfPak).
console::Expected<StudyCards> LoadStudyCards(console::FileSystem& fs,
                                             const std::vector<std::string>& names,
                                             const char* command, bool withText = true);
// The same cards as keys alone (pak::CardKey), for counting them.
console::Expected<LoadedCards<pak::CardKey>> LoadCardKeys(console::FileSystem& fs,
                                                          const std::vector<std::string>& names,
                                                          const char* command);

// Why grades could not be added to the log at `logPath` ("Permission
// denied", "Read-only file system", ...), found before a session starts
// rather than at its first grade. Writes nothing.
console::Expected<void> CheckLogWritable(const std::string& logPath);

// What to say in a directory without PAKs.
inline constexpr const char* NoPaksHint =
    "  (try 'kestrane samples' for sample PAKs, or 'kestrane import' to make one)\n";

// A study session on `con` over the cards given, the log in `fs`'s
// directory. The summary's last lines go to `out` once the screen is left.
// The scheduler's parameters are the newest the log records (a retention
// given on the command line overrides its retention); a note on parameters
// lines not trusted goes to `notes`, when given, for `command`.
SessionOptions OptionsFor(const console::FileSystem& fs, const StudyArgs& a,
                          std::ostream* notes = nullptr, const char* command = "study");

// kestrane due: per PAK the cards due now, the new ones and the next due
// day; with --passage, what study --passage asks of each PAK as a passage
// (its verses reference to verse, in order, within the cap a day). 0 when there is something to
// study today (cards due, or new cards within the day's limit), 1 when there is nothing, 2 a usage
// error or a failure (no PAK, a PAK or the log that cannot be read).
int DueCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               console::FileSystem& fs, const std::tm& now);
// The same from the words read against DueOptions.
int Due(const console::Args& args, std::ostream& out, std::ostream& err, console::FileSystem& fs,
        const std::tm& now);

// The lines a finished session leaves on the normal screen.
std::string SummaryText(const SessionSummary& s, long today);

}  // namespace kestrane::study
