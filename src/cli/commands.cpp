// The table of commands (kestrane import / export / scores / study / due /
// progress / optimize / samples / sync / merge-log / merge-pak / help /
// --help / --version): each command's name, its options, its usage lines,
// its part of the help and the function that runs it. The usage, the help
// and the reading of the options all come from this table.
#include "study/commands.hpp"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.hpp"
#include "base/version.hpp"
#include "cli/cli.hpp"
#include "cli/command_kit.hpp"
#include "cli/optimize_command.hpp"
#include "cli/progress_text.hpp"
#include "cli/samples.hpp"
#include "cli/standard_streams.hpp"
#include "recall/session.hpp"
#include "storage/files.hpp"

namespace kestrane::cli::internal {

using console::Option;
using console::Takes;

// Starts from the text for the failure's number and adds the detail in parentheses when there is
// one, so a failure without detail leaves no empty "()" behind.
std::string FailureMessage(const console::Failure& f) {
  std::string text = console::FailureText(f.number);
  if (!f.detail.empty()) text += " (" + f.detail + ")";
  return text;
}

// Cuts after the last '/': "decks/WORD.PAK" gives "WORD.PAK", a path without a slash comes back
// whole, and one ending in a slash gives an empty string. The result is a copy, so it may outlive
// the view passed in.
std::string BaseName(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

namespace {

// Run functions get just an Io and the parsed words, so the caller's FrontEnd reaches RunStudy
// through this pointer. It borrows an object that RunCommand was given by reference, possibly a
// default argument that dies with the call, so it must not stay set afterwards.
const FrontEnd* front = nullptr;  // set while RunCommand runs

std::time_t Now() {
  return std::time(nullptr);
}

// Handles std::exception here instead of leaving it to RunCommand, whose handler would return 1
// and so give a script the answer meant for an empty day. Codes from study::Due itself pass
// through unchanged.
int RunDue(Io& io, const console::Args& a) {
  console::FileSystem fs(".");
  std::time_t t = Now();
  std::tm now{};
  // Broken down in local time, so Due is handed the user's own calendar day: at 23:30 in a zone
  // five hours behind UTC, UTC has already reached tomorrow.
  localtime_r(&t, &now);
  try {
    return study::Due(a, io.out, io.err, fs, now);
  } catch (const std::exception& e) {
    io.Error() << e.what() << "\n";
    return UsageError;  // due keeps 1 for "nothing to study"
  }
}

// Exceptions are left to RunCommand, which reports them and returns 1; unlike RunDue, nothing here
// needs another code.
int RunProgress(Io& io, const console::Args& a) {
  console::FileSystem fs(".");
  return Progress(a, io.out, io.err, fs);
}

// The clock and the terminal test are read here and handed in as plain values. isatty asks about
// the process's own stderr, whatever stream io.err happens to be.
int RunOptimize(Io& io, const console::Args& a) {
  console::FileSystem fs(".");
  return Optimize(a, io.out, io.err, fs, Now(), isatty(STDERR_FILENO) == 1);
}

int RunSamples(Io& io, const console::Args& a) {
  return Samples(a.positional, io.out, io.err);
}

// Both the pointer and the function it leads to can be null: a caller that relies on RunCommand's
// default FrontEnd supplies no study function. The command then fails with 1 instead of calling
// through null.
int RunStudy(Io& io, const console::Args& a) {
  if (!front || !front->study) {
    io.Error() << "the study screens run in the program itself\n";
    return Failed;
  }
  return front->study(a);
}

// One row of the table serves both merges. io.command holds the word as typed, not the row's name,
// so typing "merge-pak" selects the PAK merge; replacing the command by its row's name would make
// every merge a log merge.
int RunMerge(Io& io, const console::Args& a) {
  return MergeDriver(io, a.positional, io.command == "merge-pak");
}

// Declared ahead because kCommands needs their addresses, while RunHelp's body in turn reads that
// table through FindCommand and WholeHelp.
int RunHelp(Io& io, const console::Args& a);
int RunVersion(Io& io, const console::Args& a);

// Options of each command.
constexpr Option kImportOptions[] = {
    {"--force"},
    {"--per-chapter"},
    {"--bible", Takes::Value},
    {"--duplicates", Takes::Value},
    {"--into", Takes::Value},
    {"--report", Takes::Value},
};
// The table says no more than that --rate takes a value; ExportAudio checks the range, 80 to 450.
constexpr Option kExportOptions[] = {
    {"--ogg"},
    {"--format", Takes::Value},
    {"--output", Takes::Value, "-o"},
    {"--voice", Takes::Value},
    {"--rate", Takes::Value},
};
constexpr Option kScoresOptions[] = {{"--csv"}, {"--chart"}};
// Takes::Nothing is written out because the short spelling is the member after it; rows that give
// just a name leave both to their defaults.
constexpr Option kSyncOptions[] = {{"--quiet", Takes::Nothing, "-q"}};

// The commands, in the order of the usage and the help. A row without a
// run function is a line of the usage alone (the drill, serve).
const Command kCommands[] = {
    {"", {}, "kestrane                        start the drill program\n", "", nullptr},
    {"import", kImportOptions,
     "kestrane import [--duplicates update|add|skip] [--force] FILE NAME.PAK\n"
     "kestrane import --bible KJV REFERENCES NAME.PAK\n"
     "kestrane import --bible KJV --per-chapter [--into DIR] [--report FILE] REFERENCES\n"
     "kestrane import --bible list\n",
     "  import FILE NAME.PAK   Add the cards of a text file to NAME.PAK\n"
     "                         (created if missing). One card a line: the\n"
     "                         reference, a separator (a tab, \";\" or \",\", found\n"
     "                         by itself) and the verse; a header row naming the\n"
     "                         columns is skipped, \"<br>\" breaks a line, \"#\" lines\n"
     "                         are comments, and Anki's #separator:, #html: and\n"
     "                         #columns: headers are understood; text that is not\n"
     "                         UTF-8 is read as Windows-1252. FILE \"-\" is standard\n"
     "                         input. A reference over 15 columns is shortened to\n"
     "                         its book's short name. A card that does not fit (a\n"
     "                         reference still over 15 columns, a verse over six\n"
     "                         lines of 70, a character code page 437 lacks and\n"
     "                         cannot spell in Latin letters, a card past the\n"
     "                         120th) is reported with its line and left out.\n"
     "    --duplicates MODE    A card whose reference NAME.PAK holds already:\n"
     "                         update it in place (the default), add a twin, or\n"
     "                         skip it.\n"
     "    --force              Write a PAK whose name is longer than the drill's\n"
     "                         name field (12 characters).\n"
     "    --bible MODULE       Take the verses from an installed Bible (KJV, WEB,\n"
     "                         ...; \"list\" names them), one card a verse.\n"
     "    --per-chapter        With --bible: each chapter in a PAK of its own\n"
     "                         (PS23.PAK; a chapter of over 120 verses in parts,\n"
     "                         PS119A.PAK). Needed for more than 120 verses. On\n"
     "                         a terminal a line shows how far it is.\n"
     "    --into DIR           With --per-chapter: write the PAKs in DIR.\n"
     "    --report FILE        With --bible: every verse not added and every note\n"
     "                         in FILE, none left out (standard error names it).\n",
     Import},
    {"export", kExportOptions,
     "kestrane export [--format tsv|text|prompts] [-o OUT] NAME.PAK\n"
     "kestrane export --format audio [--ogg] [--voice NAME] [--rate WPM] NAME.PAK DIR\n",
     "  export NAME.PAK        Write the cards as TSV that Anki imports as it is.\n"
     "    --format text        Write them as Q:/A: text for reading instead.\n"
     "    --format prompts     Write each reference with the first letters of its\n"
     "                         verse (\"T L i m s; I s n w.\"), for a prompt sheet.\n"
     "    -o, --output OUT     Write to OUT instead of standard output.\n"
     "    --format audio DIR   Speak each card (its reference, a pause, its verse)\n"
     "                         into a WAV file of its own in DIR, named by its\n"
     "                         order and reference, with a playlist NAME.m3u in\n"
     "                         the PAK's order, for a phone or a music player.\n"
     "    --ogg                Ogg Vorbis files instead of WAV (a seventh the size).\n"
     "    --voice NAME         An espeak-ng voice (espeak-ng --voices); the voice\n"
     "                         otherwise follows the verse's language.\n"
     "    --rate WPM           Words a minute, 80 to 450 (default 175).\n",
     Export},
    {"scores", kScoresOptions, "kestrane scores [--csv | --chart] [LOG]\n",
     "  scores [LOG]           Show the score log (default SCORE.DAT) as a table.\n"
     "    --csv                As CSV with ISO dates, for a spreadsheet.\n"
     "    --chart              As a chart of each PAK's scores over time.\n",
     Scores},
    {"study", recall::StudyOptions,
     "kestrane study [--new N] [--retention R] [--cram] [NAME.PAK ...]\n"
     "kestrane study [--type[=letters|words] | --hints] [--in-order] [NAME.PAK ...]\n"
     "kestrane study --listen | --echo [--pause F] [--voice NAME] [--rate WPM] ...\n"
     "kestrane study --passage [--context N] [--per-day N] [NAME.PAK ...]\n"
     "kestrane study --weak [--type=words] [NAME.PAK ...]\n",
     "  study [NAME.PAK ...]   Study the cards that are due today, most overdue\n"
     "                         first, then new ones (every PAK here when none is\n"
     "                         named); each grade goes to REVIEW.DAT.\n"
     "    --new N              New cards a day across PAKs (default 10).\n"
     "    --retention R        The recall to schedule for (default: the one\n"
     "                         kestrane optimize recorded, or 0.9).\n"
     "    --cram               Ask every card and record nothing.\n"
     "    --type[=letters|words]\n"
     "                         Type the first letter of each word (or each word;\n"
     "                         the reference for verse to reference); every miss\n"
     "                         counts and suggests the grade. F2 switches.\n"
     "    --hints              Say it, with hints that fade as a verse is known;\n"
     "                         \"?\" shows one more word.\n"
     "    --in-order           The cards in record order, each cued by the one\n"
     "                         before it (a passage).\n"
     "    --listen             Speak each question, then its answer as it shows.\n"
     "    --echo               Speak the verse, wait while it is said back (its\n"
     "                         spoken length times --pause F, default 1.2), then\n"
     "                         show it for the grade. With either, F2 switches\n"
     "                         speech off and on and R says it again; --voice\n"
     "                         and --rate as for export.\n"
     "    --passage            Each verse a card of its own, asked after the verses\n"
     "                         before it; new verses in order, each after the one\n"
     "                         it follows. A verse of more than three lines is\n"
     "                         learnt line by line, each line a card.\n"
     "    --context N          With --passage: the verses shown before (0-3, 2).\n"
     "    --per-day N          With --passage: at most N cards of a passage a day,\n"
     "                         and a day held near the average.\n"
     "    --weak               Type the words missed lately, only those hidden,\n"
     "                         until each is typed right twice in a row.\n",
     RunStudy},
    {"due", study::DueOptions, study::DueUsageLine,
     "  due [NAME.PAK ...]     Cards due now, new ones and the next due day per\n"
     "                         PAK; exit 0 when there is something to study\n"
     "                         today, 1 when there is nothing, 2 on an error (no\n"
     "                         PAK, a PAK or REVIEW.DAT that cannot be read).\n"
     "    --new N              New cards a day, as for study.\n"
     "    --retention R        Scheduled as study --retention R schedules.\n"
     "    --passage            The PAKs as study --passage asks them: each verse\n"
     "                         (or line of a long verse) once, in order;\n"
     "                         --per-day N as for study.\n",
     RunDue},
    {"progress", ProgressOptions,
     "kestrane progress [--csv | --chart] [--retention R] [NAME.PAK ...]\n"
     "kestrane progress --retention-curve [--csv] [NAME.PAK ...]\n"
     "kestrane progress --map [--all] [--csv | --svg FILE] [NAME.PAK ...]\n"
     "kestrane progress --words [--csv] [NAME.PAK ...]\n",
     "  progress [NAME.PAK ...]\n"
     "                         Per card and way: new, learning (an interval under\n"
     "                         a week), known, or memorised (over 30 days); the\n"
     "                         interval, next due day, reviews and lapses, and\n"
     "                         \"leech\" for a card missed 8 times.\n"
     "    --csv                As CSV, for a spreadsheet.\n"
     "    --chart              Reviews per day and retention, each way a chart.\n"
     "    --retention R        Scheduled as study --retention R schedules.\n"
     "    --retention-curve    The recall the parameters in use predict against\n"
     "                         the recall the log shows, by days since the review\n"
     "                         before (with --csv as CSV).\n"
     "    --map                A chart of the Bible, a cell a chapter, coloured by\n"
     "                         its verses: new, learning, known, memorised, due\n"
     "                         today (--csv a row a chapter; --all every book).\n"
     "    --svg FILE           The map as a picture (SVG) in FILE.\n"
     "    --words              The words typed recall missed, per card, the most\n"
     "                         often first, with the day of the last miss.\n",
     RunProgress},
    {"optimize", OptimizeOptions, "kestrane optimize [--retention R] [NAME.PAK ...] | --reset\n",
     "  optimize [NAME.PAK ...]\n"
     "                         Fit the scheduler's parameters to the grades in\n"
     "                         REVIEW.DAT (of the PAKs named, or all): fitted on\n"
     "                         the earlier four fifths, scored against the\n"
     "                         defaults on the rest, and kept (recorded in\n"
     "                         REVIEW.DAT, for study, due and progress) only when\n"
     "                         they score better. Needs 400 reviews or more.\n"
     "    --retention R        Record R as the retention to schedule for.\n"
     "    --reset              Go back to the default parameters.\n",
     RunOptimize},
    {"samples",
     {},
     "kestrane samples                copy the sample PAKs here\n",
     "  samples                Copy the sample PAKs into the current directory,\n"
     "                         leaving alone any file of the same name there.\n",
     RunSamples},
    {"sync", kSyncOptions,
     "kestrane sync DIR               exchange grades, scores and PAKs through DIR\n",
     "  sync DIR               Exchange grades, scores and PAKs with the other\n"
     "                         devices through the shared folder DIR (Syncthing,\n"
     "                         a git work tree, a share): this device writes only\n"
     "                         DIR/<its id>/ and reads the others' from where it\n"
     "                         stopped. A card changed on both sides keeps one\n"
     "                         side and puts the other in SYNC-CONFLICTS.TXT\n"
     "                         (exit 1 then).\n",
     SyncCommand},
    {"merge-log",
     {},
     "kestrane merge-log|merge-pak BASE OURS THEIRS   git merge drivers\n",
     "  merge-log BASE OURS THEIRS, merge-pak BASE OURS THEIRS\n"
     "                         The same merges as git merge drivers (see\n"
     "                         kestrane(1) for the .gitattributes lines).\n",
     RunMerge,
     "merge-pak",
     true},
    {"serve",
     {},
     "kestrane serve [--listen ADDR:PORT] [--dir DIR] [-- study OPTIONS]\n",
     "",
     nullptr},
    {"help",
     {},
     "kestrane help [COMMAND] | --help | --version\n",
     "  help [COMMAND]         This text, or one command's part of it.\n",
     RunHelp,
     {},
     true},
    {"--version", {}, "", "  --help, --version\n", RunVersion, "-V", true},
};

// Ends with a line feed after the "Commands:" heading, so the first row's help starts on a line of
// its own.
constexpr const char* kHelpHeader =
    "kestrane - drill yourself in memorising Bible verses\n"
    "\n"
    "Without arguments the program starts on the 80x25 console and works on\n"
    "the Memory PAKs (*.PAK) and the score log (SCORE.DAT) of the current\n"
    "directory.\n"
    "\n"
    "Commands:\n";
// The codes are the constants Ok, Failed, UsageError and SomeRefused of command_kit.hpp written
// out as text, so a change to those needs a change here.
constexpr const char* kHelpFooter =
    "\n"
    "Exit status: 0 done; 1 the command failed or refused some cards; 2 usage\n"
    "error; 3 import --bible done, some verses refused (too long). See\n"
    "kestrane(1) for the keys, the files and the environment.\n";

// The lines of `text`, each with its line end.
std::vector<std::string_view> Lines(std::string_view text) {
  // The pieces are views into `text` and last only as long as the characters behind it. Empty text
  // gives no lines.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    // A last line without a line feed runs to the end: "a\nb" gives "a\n" and "b". The text is not
    // empty here, so n is at least 1 and each pass shortens it, which ends the loop.
    std::size_t n = nl == std::string_view::npos ? text.size() : nl + 1;
    out.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return out;
}

// "Usage: " before the first line, its width of spaces before the others.
std::string UsageLines(std::string_view lines, bool first) {
  // With `first` false even the first line is indented, so the usage of several rows can be joined
  // under one heading. Empty `lines` gives an empty string.
  std::string out;
  for (std::string_view line : Lines(lines)) {
    // Both strings are seven characters wide, which keeps the command names in one column.
    out += first ? "Usage: " : "       ";
    out += line;
    first = false;
  }
  return out;
}

std::string WholeUsage() {
  std::string out;
  // out.empty() asks whether anything has been written yet, so "Usage: " falls on the first row
  // that has usage text and appears once. The --version row, whose usage is empty, adds nothing.
  for (const Command& c : kCommands) out += UsageLines(c.usage, out.empty());
  return out;
}

std::string WholeHelp() {
  std::string out = kHelpHeader;
  // Rows with empty help, the drill and serve, add nothing here and so show up in the usage alone.
  for (const Command& c : kCommands) out += c.help;
  return out + kHelpFooter;
}

// The row is wordsOnly, so words with a leading dash arrive as positional ones: `kestrane help
// --version` looks up the "--version" row. `kestrane --help` is sent here by RunCommand and, with
// no further words, prints the whole help.
int RunHelp(Io& io, const console::Args& a) {
  if (a.positional.empty()) {
    io.out << WholeHelp();
    return Ok;
  }
  const Command* c = a.positional.size() == 1 ? FindCommand(a.positional[0]) : nullptr;
  // "serve" is found in the table but has no run function, so asking for its help is a usage
  // error, just as for an unknown word.
  if (!c || !c->run) {
    // With the name kept, Error() would begin "kestrane: help: help: ". Clearing it also makes
    // Usage end with the whole usage, since no command is found under "".
    io.command.clear();
    return io.Usage("help: no command '" + a.positional[0] + "'");
  }
  // The row's name is passed on, so an alias shows the same text: `help merge-pak` prints what
  // `help merge-log` prints.
  io.out << CommandHelp(c->name);
  return Ok;
}

int RunVersion(Io& io, const console::Args&) {
  io.out << "kestrane " << Version << "\n";
  return Ok;
}

}  // namespace

// The span views a constant array in static storage, so it and its rows stay valid for as long as
// the program runs.
std::span<const Command> CommandTable() {
  return kCommands;
}

// The pointer leads into the table and is not to be freed. The first match in table order wins, so
// a new row's name or alias must not repeat one already there.
const Command* FindCommand(std::string_view name) {
  // The drill's row is named "", and the loop would find it for an empty name; callers pass "" to
  // mean no command at all.
  if (name.empty()) return nullptr;
  for (const Command& c : kCommands)
    if (c.name == name || (!c.alias.empty() && c.alias == name)) return &c;
  return nullptr;
}

std::string CommandUsage(std::string_view command) {
  const Command* c = FindCommand(command);
  // An unknown name is not the only way here: "--version" has a row, but its usage is empty, so it
  // gets the whole usage too.
  if (!c || c->usage.empty()) return WholeUsage();
  return UsageLines(c->usage, true);
}

// For "due" this gives its usage line, a blank line, its indented help and the closing pointer to
// the manual. An unknown command gets the whole usage and that closing line, with no help part
// between.
std::string CommandHelp(std::string_view command) {
  std::string out = CommandUsage(command);
  if (const Command* c = FindCommand(command); c && !c->help.empty())
    out += "\n" + std::string(c->help);
  return out + "\nSee kestrane(1) for the keys, the files and the environment.\n";
}

std::string UsageTail(std::string_view command) {
  std::string known = CommandUsage(command);
  // The fallback is recognised by comparing the text itself with the whole usage. An unknown name
  // then gets the general hint, since `kestrane help` followed by that name would be refused as
  // well.
  if (known == WholeUsage()) return known + "Try 'kestrane --help' for more.\n";
  // The name is repeated as given, which also works for an alias: "merge-pak" yields 'kestrane
  // help merge-pak', and FindCommand resolves it.
  return known + "Try 'kestrane help " + std::string(command) + "' for more.\n";
}

// io.command serves twice, in the prefix and in choosing the usage: for "scores" the message
// starts "kestrane: scores: " and ends with the usage of scores. The code is returned so that a
// caller can write `return io.Usage(...)`.
int Io::Usage(const std::string& what) {
  Error() << what << "\n" << UsageTail(command);
  return UsageError;
}

// The kind of problem decides the exit code: a usage problem gives 2 and prints the usage after
// the message, any other gives 1.
int Io::Report(const console::Problem& p) {
  if (p.kind == console::Problem::Kind::Usage) return Usage(p.what);
  Error() << p.what << "\n";
  return Failed;
}

}  // namespace kestrane::cli::internal

namespace kestrane::cli {

using namespace internal;

// Goes from the name to its row, then to a request for help, then to the options, then to the run
// function. The row must come first because it brings the option list and says whether the words
// are parsed at all. Exceptions from the run function become a message and exit code 1, except
// those not derived from std::exception or console::Failure, which go on to the caller.
int RunCommand(int argc, char** argv, std::ostream& out, std::ostream& err,
               const FrontEnd& frontEnd) {
  // An argc of 0 would put the end of the range before its start; max makes the range empty
  // instead.
  std::vector<std::string> args(argv + 1, argv + std::max(argc, 1));
  Io io{out, err, ""};
  // io.command is still empty here, so the message reads "kestrane: no command given" and the
  // whole usage follows.
  if (args.empty()) return io.Usage("no command given");
  const std::string command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // Kept as typed, before an alias is resolved: the messages show this word, and RunMerge picks
  // its merge by it.
  io.command = command;
  // -h and --help are `help`.
  const Command* c = FindCommand(command == "--help" || command == "-h" ? "help" : command);
  // A row without a run function, such as serve, is treated exactly like an unknown word.
  if (!c || !c->run) {
    // Written to err directly because io.command already holds the unknown word, and Error() would
    // print it a second time as the prefix.
    err << "kestrane: unknown command '" << command << "'\n" << UsageTail("");
    return UsageError;
  }
  // Each command's own help, whatever else is given.
  if (!c->wordsOnly && std::any_of(rest.begin(), rest.end(), [](const std::string& a) {
        return a == "--help" || a == "-h";
      })) {
    // Answered before the options are read, so `kestrane import --bogus --help` shows the help and
    // not an error about --bogus. A wordsOnly row never gets here; there "-h" may be a file name.
    out << CommandHelp(c->name);
    return Ok;
  }
  // The words of a wordsOnly row bypass ParseOptions, so one with a leading dash is passed on like
  // any other. Args is filled by position, the words in its first and last members and nothing
  // between, so this line depends on the order of those members.
  console::Expected<console::Args> parsed =
      c->wordsOnly ? console::Expected<console::Args>(console::Args{rest, {}, rest})
                   : console::ParseOptions(c->options, rest);
  // `front` is not set yet, so this return has nothing to clear.
  if (!parsed) return io.Report(parsed.error());
  front = &frontEnd;
  try {
    int code = c->run(io, *parsed);
    // Each way out of the try block clears the pointer, the handlers below included; a new handler
    // has to do so as well.
    front = nullptr;
    return code;
  } catch (const console::Failure& f) {
    // This handler stands before the one for std::exception, so a Failure is worded by
    // FailureMessage whatever type it derives from.
    front = nullptr;
    io.Error() << FailureMessage(f) << "\n";
    return Failed;
  } catch (const std::exception& e) {
    front = nullptr;
    // Standard library errors such as std::bad_alloc end here, with their own what() as the
    // message.
    io.Error() << e.what() << "\n";
    return Failed;
  } catch (...) {
    // An exception of another type has no text to show, so it travels on; without this line the
    // pointer would outlast the FrontEnd it points to.
    front = nullptr;
    throw;
  }
}

// Gives callers outside the library the same ending that Io::Usage prints, without the internal
// header.
std::string UsageErrorTail(std::string_view command) {
  return UsageTail(command);
}

// Supplies the streams and leaves the rest to the overload above, so the two differ only in where
// the text goes.
int RunCommand(int argc, char** argv, const FrontEnd& frontEnd) {
  return RunCommand(argc, argv, StandardOutput(), StandardError(), frontEnd);
}

}  // namespace kestrane::cli
