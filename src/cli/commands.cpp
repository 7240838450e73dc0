// kestrane import / export / scores / samples / due / progress / --help / --version:
// the dispatch, the usage and help text, and the options every command reads.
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
#include "storage/files.hpp"

namespace kestrane::cli::internal {

const char* const kUsage =
    "Usage: kestrane                        start the drill program\n"
    "       kestrane import [--duplicates update|add|skip] [--force] FILE NAME.PAK\n"
    "       kestrane import --bible KJV REFERENCES NAME.PAK\n"
    "       kestrane import --bible KJV --per-chapter [--into DIR] [--report FILE] REFERENCES\n"
    "       kestrane import --bible list\n"
    "       kestrane export [--format tsv|text|prompts] [-o OUT] NAME.PAK\n"
    "       kestrane export --format audio [--ogg] [--voice NAME] [--rate WPM] NAME.PAK DIR\n"
    "       kestrane scores [--csv | --chart] [LOG]\n"
    "       kestrane study [--new N] [--retention R] [--cram] [NAME.PAK ...]\n"
    "       kestrane study [--type[=letters|words] | --hints] [--in-order] [NAME.PAK ...]\n"
    "       kestrane study --listen | --echo [--pause F] [--voice NAME] [--rate WPM] ...\n"
    "       kestrane study --passage [--context N] [--per-day N] [NAME.PAK ...]\n"
    "       kestrane study --weak [--type=words] [NAME.PAK ...]\n"
    "       kestrane due [--new N] [--retention R] [--passage [--per-day N]] [NAME.PAK ...]\n"
    "       kestrane progress [--csv | --chart] [--retention R] [NAME.PAK ...]\n"
    "       kestrane progress --retention-curve [--csv] [NAME.PAK ...]\n"
    "       kestrane progress --map [--all] [--csv | --svg FILE] [NAME.PAK ...]\n"
    "       kestrane progress --words [--csv] [NAME.PAK ...]\n"
    "       kestrane optimize [--retention R] [NAME.PAK ...] | --reset\n"
    "       kestrane samples                copy the sample PAKs here\n"
    "       kestrane sync DIR               exchange grades, scores and PAKs through DIR\n"
    "       kestrane merge-log|merge-pak BASE OURS THEIRS   git merge drivers\n"
    "       kestrane serve [--listen ADDR:PORT] [--dir DIR] [-- study OPTIONS]\n"
    "       kestrane help [COMMAND] | --help | --version\n";

std::string FailureMessage(const console::Failure& f) {
  std::string text = console::FailureText(f.number);
  if (!f.detail.empty()) text += " (" + f.detail + ")";
  return text;
}

std::string BaseName(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
// `valued` options take a value ("--format text" or "--format=text").
Args ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& flags,
               const std::vector<std::string>& valued) {
  Args a;
  auto has = [](const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  bool onlyPositional = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (onlyPositional || arg == "-" || arg.empty() || arg[0] != '-') {
      a.positional.push_back(arg);
    } else if (arg == "--") {
      onlyPositional = true;
    } else if (has(flags, arg)) {
      a.options.emplace_back(arg, "");
    } else if (std::size_t eq = arg.find('=');
               eq != std::string::npos && has(valued, arg.substr(0, eq))) {
      a.options.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    } else if (has(valued, arg)) {
      if (i + 1 >= args.size()) {
        a.bad = arg + " needs a value";
        return a;
      }
      a.options.emplace_back(arg, args[++i]);
    } else {
      a.bad = "unknown option " + arg;
      return a;
    }
  }
  return a;
}

bool Wants(const Args& a, std::initializer_list<std::string_view> names) {
  for (const auto& [n, v] : a.options)
    for (auto name : names)
      if (n == name) return true;
  return false;
}

extern const char* const kHelpText;  // below

namespace {
// The lines of `text`, each with its line end.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::size_t n = nl == std::string_view::npos ? text.size() : nl + 1;
    out.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return out;
}

// True when `text` starts with the word `word`.
bool StartsWithWord(std::string_view text, std::string_view word) {
  return text.starts_with(word) &&
         (text.size() == word.size() || text[word.size()] == ' ' || text[word.size()] == '\n');
}
}  // namespace

std::string CommandUsage(std::string_view command) {
  std::string out;
  const std::string name = "kestrane " + std::string(command);
  for (std::string_view line : Lines(kUsage)) {
    std::string_view text = line.substr(std::min<std::size_t>(7, line.size()));  // "Usage: "
    if (command.empty() || command.starts_with("-") || !StartsWithWord(text, name)) continue;
    out += out.empty() ? "Usage: " : "       ";
    out += text;
  }
  return out.empty() ? std::string(kUsage) : out;
}

std::string CommandHelp(std::string_view command) {
  std::string out = CommandUsage(command), part;
  bool in = false;
  for (std::string_view line : Lines(kHelpText)) {
    const bool entry = line.starts_with("  ") && line.size() > 2 && line[2] != ' ';
    if (entry)
      in = StartsWithWord(line.substr(2), command);
    else if (line == "\n")
      in = false;
    if (in) part += line;
  }
  if (!part.empty()) out += "\n" + part;
  return out + "\nSee kestrane(1) for the keys, the files and the environment.\n";
}

std::string UsageTail(std::string_view command) {
  std::string known = CommandUsage(command);
  if (known == kUsage) return known + "Try 'kestrane --help' for more.\n";
  return known + "Try 'kestrane help " + std::string(command) + "' for more.\n";
}
}  // namespace kestrane::cli::internal

namespace kestrane::cli {

using namespace internal;

namespace {}  // namespace
}  // namespace kestrane::cli

namespace kestrane::cli::internal {
const char* const kHelpText =
    "kestrane - drill yourself in memorising Bible verses\n"
    "\n"
    "Without arguments the program starts on the 80x25 console and works on\n"
    "the Memory PAKs (*.PAK) and the score log (SCORE.DAT) of the current\n"
    "directory.\n"
    "\n"
    "Commands:\n"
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
    "                         in FILE, none left out (standard error names it).\n"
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
    "    --rate WPM           Words a minute, 80 to 450 (default 175).\n"
    "  scores [LOG]           Show the score log (default SCORE.DAT) as a table.\n"
    "    --csv                As CSV with ISO dates, for a spreadsheet.\n"
    "    --chart              As a chart of each PAK's scores over time.\n"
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
    "                         until each is typed right twice in a row.\n"
    "  due [NAME.PAK ...]     Cards due now, new ones and the next due day per\n"
    "                         PAK; exit 0 when there is something to study\n"
    "                         today, 1 when there is nothing, 2 on an error (no\n"
    "                         PAK, a PAK or REVIEW.DAT that cannot be read).\n"
    "    --new N              New cards a day, as for study.\n"
    "    --retention R        Scheduled as study --retention R schedules.\n"
    "    --passage            The PAKs as study --passage asks them: each verse\n"
    "                         (or line of a long verse) once, in order;\n"
    "                         --per-day N as for study.\n"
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
    "                         often first, with the day of the last miss.\n"
    "  optimize [NAME.PAK ...]\n"
    "                         Fit the scheduler's parameters to the grades in\n"
    "                         REVIEW.DAT (of the PAKs named, or all): fitted on\n"
    "                         the earlier four fifths, scored against the\n"
    "                         defaults on the rest, and kept (recorded in\n"
    "                         REVIEW.DAT, for study, due and progress) only when\n"
    "                         they score better. Needs 400 reviews or more.\n"
    "    --retention R        Record R as the retention to schedule for.\n"
    "    --reset              Go back to the default parameters.\n"
    "  samples                Copy the sample PAKs into the current directory,\n"
    "                         leaving alone any file of the same name there.\n"
    "  sync DIR               Exchange grades, scores and PAKs with the other\n"
    "                         devices through the shared folder DIR (Syncthing,\n"
    "                         a git work tree, a share): this device writes only\n"
    "                         DIR/<its id>/ and reads the others' from where it\n"
    "                         stopped. A card changed on both sides keeps one\n"
    "                         side and puts the other in SYNC-CONFLICTS.TXT\n"
    "                         (exit 1 then).\n"
    "  merge-log BASE OURS THEIRS, merge-pak BASE OURS THEIRS\n"
    "                         The same merges as git merge drivers (see\n"
    "                         kestrane(1) for the .gitattributes lines).\n"
    "  help [COMMAND]         This text, or one command's part of it.\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done; 1 the command failed or refused some cards; 2 usage\n"
    "error; 3 import --bible done, some verses refused (too long). See\n"
    "kestrane(1) for the keys, the files and the environment.\n";
}  // namespace kestrane::cli::internal

namespace kestrane::cli {
namespace {
const char* const kHelp = internal::kHelpText;
}  // namespace

int RunCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args(argv + 1, argv + std::max(argc, 1));
  Io io{out, err, ""};
  if (args.empty()) return io.Usage("no command given");
  const std::string command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  io.command = command;
  const std::vector<std::string> commands = {"import", "export",   "scores",  "study",
                                             "due",    "progress", "samples", "optimize"};
  auto known = [&](const std::string& c) {
    return std::find(commands.begin(), commands.end(), c) != commands.end();
  };
  if (command == "help" && rest.size() == 1 && known(rest[0])) {
    out << CommandHelp(rest[0]);
    return Ok;
  }
  if (command == "help" && !rest.empty()) {
    io.command.clear();
    return io.Usage("help: no command '" + rest[0] + "'");
  }
  if (command == "--help" || command == "-h" || command == "help") {
    out << kHelp;
    return Ok;
  }
  // Each command's own help, whatever else is given.
  if (known(command) && std::any_of(rest.begin(), rest.end(), [](const std::string& a) {
        return a == "--help" || a == "-h";
      })) {
    out << CommandHelp(command);
    return Ok;
  }
  if (command == "--version" || command == "-V") {
    out << "kestrane " << Version << "\n";
    return Ok;
  }
  try {
    if (command == "import") return Import(io, rest);
    if (command == "export") return Export(io, rest);
    if (command == "scores") return Scores(io, rest);
    if (command == "progress") {
      console::FileSystem fs(".");
      return ProgressCommand(rest, out, err, fs);
    }
    if (command == "due") {
      console::FileSystem fs(".");
      std::time_t t = std::time(nullptr);
      std::tm now{};
      localtime_r(&t, &now);
      try {
        return study::DueCommand(rest, out, err, fs, now);
      } catch (const std::exception& e) {
        io.Error() << e.what() << "\n";
        return UsageError;  // due keeps 1 for "nothing to study"
      }
    }
    if (command == "samples") return Samples(rest, out, err);
    if (command == "sync") return SyncCommand(io, rest);
    if (command == "merge-log" || command == "merge-pak")
      return MergeDriver(io, rest, command == "merge-pak");
    if (command == "optimize") {
      console::FileSystem fs(".");
      return OptimizeCommand(rest, out, err, fs, std::time(nullptr), isatty(STDERR_FILENO) == 1);
    }
  } catch (const console::Failure& f) {
    io.Error() << FailureMessage(f) << "\n";
    return Failed;
  } catch (const std::exception& e) {
    io.Error() << e.what() << "\n";
    return Failed;
  }
  err << "kestrane: unknown command '" << command << "'\n" << UsageTail("");
  return UsageError;
}

std::string HelpOf(std::string_view command) {
  return CommandHelp(command);
}
std::string UsageErrorTail(std::string_view command) {
  return UsageTail(command);
}

int RunCommand(int argc, char** argv) {
  return RunCommand(argc, argv, StandardOutput(), StandardError());
}

}  // namespace kestrane::cli
