// kestrane import / export / scores / samples / due / progress / --help / --version.
#include "study/commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cli/card_text.hpp"
#include "cli/cli.hpp"
#include "cli/progress_text.hpp"
#include "cli/prompt_text.hpp"
#include "cli/samples.hpp"
#include "cli/score_text.hpp"
#include "console/cp437.hpp"
#include "console/failure.hpp"
#include "console/files.hpp"
#include "pak/record.hpp"
#include "state/program.hpp"
#include "state/version.hpp"

namespace kestrane::cli {

namespace {

constexpr int Ok = 0;
constexpr int Failed = 1;
constexpr int UsageError = 2;

constexpr const char* kUsage =
    "Usage: kestrane                        start the drill program\n"
    "       kestrane import FILE NAME.PAK   add the cards in FILE to NAME.PAK\n"
    "       kestrane export [--format tsv|text|prompts] [-o OUT] NAME.PAK\n"
    "       kestrane scores [--csv | --chart] [LOG]\n"
    "       kestrane study [--new N] [--retention R] [--cram] [NAME.PAK ...]\n"
    "       kestrane study [--type[=words] | --hints] [--in-order] [NAME.PAK ...]\n"
    "       kestrane due [NAME.PAK ...]\n"
    "       kestrane progress [--csv | --chart] [--retention R] [NAME.PAK ...]\n"
    "       kestrane samples                copy the sample PAKs here\n"
    "       kestrane --help | --version\n";

constexpr const char* kHelp =
    "kestrane - drill yourself in memorising Bible verses\n"
    "\n"
    "Without arguments the program starts on the 80x25 console and works on\n"
    "the Memory PAKs (*.PAK) and the score log (SCORE.DAT) of the current\n"
    "directory.\n"
    "\n"
    "Commands:\n"
    "  import FILE NAME.PAK   Add the cards of a UTF-8 text file to NAME.PAK\n"
    "                         (created if missing). One card a line: the\n"
    "                         reference, a tab (a comma in CSV) and the verse;\n"
    "                         \"<br>\" breaks a line, \"#\" lines are comments, and\n"
    "                         Anki's #separator:, #html: and #columns: headers\n"
    "                         are understood. FILE \"-\" is standard input. A card\n"
    "                         that does not fit (a reference over 15 columns, a\n"
    "                         verse over six lines of 70, a character code page\n"
    "                         437 lacks) is reported with its line and left out.\n"
    "  export NAME.PAK        Write the cards as TSV that Anki imports as it is.\n"
    "    --format text        Write them as Q:/A: text for reading instead.\n"
    "    --format prompts     Write each reference with the first letters of its\n"
    "                         verse (\"T L i m s; I s n w.\"), for a prompt sheet.\n"
    "    -o, --output OUT     Write to OUT instead of standard output.\n"
    "  scores [LOG]           Show the score log (default SCORE.DAT) as a table.\n"
    "    --csv                As CSV with ISO dates, for a spreadsheet.\n"
    "    --chart              As a chart of each PAK's scores over time.\n"
    "  study [NAME.PAK ...]   Study the cards that are due today, most overdue\n"
    "                         first, then new ones (every PAK here when none is\n"
    "                         named); each grade goes to REVIEW.DAT.\n"
    "    --new N              New cards a day across PAKs (default 10).\n"
    "    --retention R        The recall to schedule for (default 0.9).\n"
    "    --cram               Ask every card and record nothing.\n"
    "    --type[=words]       Type the first letter of each word (or each word;\n"
    "                         the reference for verse to reference); every miss\n"
    "                         counts and suggests the grade. F2 switches.\n"
    "    --hints              Say it, with hints that fade as a verse is known;\n"
    "                         \"?\" shows one more word.\n"
    "    --in-order           The cards in record order, each cued by the one\n"
    "                         before it (a passage).\n"
    "  due [NAME.PAK ...]     Cards due now, new ones and the next due day per\n"
    "                         PAK; exit 0 when there is something to study.\n"
    "  progress [NAME.PAK ...]\n"
    "                         Per card and way: new, learning (next in under a\n"
    "                         week), known, or memorised (over 30 days); the\n"
    "                         interval, next due day, reviews and lapses, and\n"
    "                         \"leech\" for a card missed 8 times.\n"
    "    --csv                As CSV, for a spreadsheet.\n"
    "    --chart              Reviews per day and retention, each way a chart.\n"
    "    --retention R        Scheduled as study --retention R schedules.\n"
    "  samples                Copy the sample PAKs into the current directory,\n"
    "                         leaving alone any file of the same name there.\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done; 1 the command failed or refused some cards; 2 usage\n"
    "error. See kestrane(1) for the keys, the files and the environment.\n";

struct Io {
  std::ostream& out;
  std::ostream& err;
  std::string command;

  // "kestrane: import: WORD.PAK: Disk full"
  std::ostream& Error() {
    err << "kestrane: ";
    if (!command.empty()) err << command << ": ";
    return err;
  }
  int Usage(const std::string& what) {
    Error() << what << "\n" << kUsage << "Try 'kestrane --help' for more.\n";
    return UsageError;
  }
};

std::string FailureMessage(const console::Failure& f) {
  std::string text = console::FailureText(f.number);
  if (!f.detail.empty()) text += " (" + f.detail + ")";
  return text;
}

// The whole of a file, or the reason it cannot be read. "-" is stdin.
bool ReadWhole(const std::string& path, std::string& data, std::string& why, int* error = nullptr) {
  if (path == "-") {
    data.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (error) *error = errno;
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    why = "is a directory";
    return false;
  }
  data.clear();
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string BaseName(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

constexpr const char* kNoCp437Name =
    ": the name holds a character that code page 437 lacks, and the program keeps names in it\n";

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         console::MatchesPattern(std::string("*") + std::string(suffix), s);
}

// Options and positional arguments of one command.
struct Args {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name, value
  std::string bad;                                           // the first unknown option
};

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

// ---- import ----

int Import(Io& io, const std::vector<std::string>& args) {
  Args a = ParseArgs(args, {"--help", "-h"}, {});
  if (Wants(a, {"--help", "-h"})) {
    io.out << kUsage;
    return Ok;
  }
  if (!a.bad.empty()) return io.Usage(a.bad);
  if (a.positional.size() != 2)
    return io.Usage("give the file of cards and the PAK to add them to");
  const std::string& source = a.positional[0];
  std::string text, why;
  if (!ReadWhole(source, text, why)) {
    io.Error() << source << ": " << why << "\n";
    return Failed;
  }
  std::string shownSource = source == "-" ? "standard input" : source;
  ParsedCards parsed = ParseCards(text, EndsWithNoCase(source, ".csv"));

  console::FileSystem fs(".");
  std::string pakName, shownPak = a.positional[1];
  long existing = 0;
  try {
    auto programName = console::Utf8ToCp437(a.positional[1]);
    if (!programName) {
      io.Error() << a.positional[1] << kNoCp437Name;
      return Failed;
    }
    console::FileSystem::CheckName(*programName);
    pakName = fs.Resolve(*programName);
    shownPak = console::Cp437ToUtf8(pakName);
    if (fs.Exists(pakName)) {
      // Opened first: a card that an editor killed part-way left in the
      // journal is finished before the PAK is measured.
      std::uint64_t size = fs.OpenRandom(pakName, pak::RecordLength).Length();
      if (size % pak::RecordLength != 0) {
        io.Error() << shownPak << ": " << size << " bytes is not a whole number of "
                   << pak::RecordLength
                   << "-byte records; the PAK looks damaged and was not changed\n";
        return Failed;
      }
      existing = static_cast<long>(size / pak::RecordLength);
    }
  } catch (const console::Failure& f) {
    io.Error() << shownPak << ": " << FailureMessage(f) << "\n";
    return Failed;
  }

  // A drill loads at most CardCapacity cards; more would never be asked.
  std::vector<RefusedCard> refused = parsed.refused;
  std::vector<ImportedCard> accepted;
  for (auto& c : parsed.cards) {
    if (existing + static_cast<long>(accepted.size()) >= CardCapacity)
      refused.push_back({c.line, shownPak + " would hold more than " +
                                     std::to_string(CardCapacity) +
                                     " cards, the most a drill uses"});
    else
      accepted.push_back(std::move(c));
  }
  std::sort(refused.begin(), refused.end(),
            [](const RefusedCard& x, const RefusedCard& y) { return x.line < y.line; });
  for (const auto& r : refused)
    io.Error() << shownSource << ":" << r.line << ": not added: " << r.reason << "\n";

  if (accepted.empty() && refused.empty()) {
    io.Error() << shownSource << ": no cards in the file\n";
    return Failed;
  }

  std::size_t written = 0;
  long holds = existing;
  if (!accepted.empty()) {
    try {
      // Each card after the PAK's last record as it is then: an editor
      // adding cards at the same time keeps its own.
      console::RandomFile file = fs.OpenRandom(pakName, pak::RecordLength);
      for (const auto& c : accepted) {
        holds = file.Append(pak::EncodeRecord(c.card));
        ++written;
      }
      file.Close();
    } catch (const console::Failure& f) {
      io.Error() << shownPak << ": " << FailureMessage(f) << "; " << written << " of "
                 << accepted.size() << " cards were added before it\n";
      return Failed;
    }
  }
  io.out << "Added " << written << (written == 1 ? " card" : " cards") << " to " << shownPak
         << ", which now holds " << holds << ".\n";
  if (!refused.empty())
    io.out << refused.size() << (refused.size() == 1 ? " card was" : " cards were")
           << " not added (see above).\n";

  std::string base = BaseName(pakName);
  if (!console::MatchesPattern("*.PAK", base))
    io.err << "kestrane: note: the program offers only *.PAK files; " << console::Cp437ToUtf8(base)
           << " will not be listed\n";
  if (base.size() > 12)
    io.err << "kestrane: note: the drill's name field holds 12 characters; "
           << console::Cp437ToUtf8(base) << " is longer and cannot be typed there\n";
  return refused.empty() ? Ok : Failed;
}

// ---- export ----

int Export(Io& io, const std::vector<std::string>& args) {
  Args a = ParseArgs(args, {"--help", "-h"}, {"--format", "-o", "--output"});
  if (Wants(a, {"--help", "-h"})) {
    io.out << kUsage;
    return Ok;
  }
  if (!a.bad.empty()) return io.Usage(a.bad);
  if (a.positional.size() != 1) return io.Usage("give the one PAK to export");
  std::string format = "tsv", output;
  for (const auto& [n, v] : a.options) {
    if (n == "--format") format = v;
    if (n == "-o" || n == "--output") output = v;
  }
  if (format != "tsv" && format != "text" && format != "prompts")
    return io.Usage("--format is tsv, text or prompts, not " + format);

  console::FileSystem fs(".");
  std::string name, shown = a.positional[0];
  std::string data;
  try {
    auto programName = console::Utf8ToCp437(a.positional[0]);
    if (!programName) {
      io.Error() << a.positional[0] << kNoCp437Name;
      return Failed;
    }
    console::FileSystem::CheckName(*programName);
    name = fs.Resolve(*programName);
    shown = console::Cp437ToUtf8(name);
    // Read without opening for writing: a missing PAK must not be created.
    data = fs.ReadAll(name);
  } catch (const console::Failure& f) {
    io.Error() << shown << ": " << FailureMessage(f) << "\n";
    return Failed;
  }
  std::size_t count = (data.size() + pak::RecordLength - 1) / pak::RecordLength;
  if (data.size() % pak::RecordLength != 0)
    io.Error() << shown << ": warning: " << data.size() << " bytes is not a whole number of "
               << pak::RecordLength << "-byte records; the last card is short and padded\n";
  std::vector<pak::ScriptureCard> cards;
  for (std::size_t i = 0; i < count; ++i)
    cards.push_back(pak::DecodeRecord(std::string_view(data).substr(i * pak::RecordLength)));

  std::string base = BaseName(name);
  std::string text = format == "prompts" ? ExportPrompts(cards, base)
                     : format == "text"  ? ExportText(cards, base)
                                         : ExportTsv(cards, base.substr(0, base.find('.')));
  if (output.empty() || output == "-") {
    io.out << text;
    io.out.flush();
    if (!io.out) {
      io.Error() << "standard output: the cards could not be written\n";
      return Failed;
    }
    return Ok;
  }
  // Opened without truncating until it is known not to be the PAK itself
  // (by any name or link) nor any other PAK.
  if (console::MatchesPattern("*.PAK", BaseName(output))) {
    io.Error() << output << ": will not write over a PAK; give the output another name\n";
    return Failed;
  }
  struct stat in {
  }, out{};
  if (::stat(fs.PathOf(name).c_str(), &in) == 0 && ::stat(output.c_str(), &out) == 0 &&
      in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
    io.Error() << output << ": is the PAK being exported\n";
    return Failed;
  }
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    io.Error() << output << ": " << std::strerror(errno) << "\n";
    return Failed;
  }
  return Ok;
}

// ---- scores ----

// The log read in pieces, however long it is: `piece` gets each one. False,
// with the reason, when it cannot be opened or read.
bool ReadInPieces(int fd, const std::function<void(std::string_view)>& piece, std::string& why) {
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    piece(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  }
}

int Scores(Io& io, const std::vector<std::string>& args) {
  Args a = ParseArgs(args, {"--help", "-h", "--csv", "--chart"}, {});
  if (Wants(a, {"--help", "-h"})) {
    io.out << kUsage;
    return Ok;
  }
  if (!a.bad.empty()) return io.Usage(a.bad);
  if (a.positional.size() > 1) return io.Usage("give at most one score log");
  bool csv = Wants(a, {"--csv"}), chart = Wants(a, {"--chart"});
  if (csv && chart) return io.Usage("--csv and --chart cannot be used together");
  std::string path = a.positional.empty() ? ScoreLogName : a.positional[0];
  int fd =
      path == "-" ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  std::string why;
  if (fd < 0) {
    why = std::strerror(errno);
    if (a.positional.empty() && errno == ENOENT)
      why += " (no drill has been finished in this directory yet)";
  } else if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    why = "is a directory";
  }
  auto fail = [&] {
    if (fd >= 0) ::close(fd);
    io.Error() << path << ": " << why << "\n";
    return Failed;
  };
  if (!why.empty()) return fail();
  // Output that cannot be written: a full disk is said; a reader that went
  // away (`| head`) is not, the command just ends.
  auto outputFailed = [&] {
    if (errno != EPIPE) io.Error() << "standard output: the scores could not be written\n";
    return Failed;
  };

  // The log is streamed: nothing of it is held but the line being read (and,
  // for the chart, the latest drills of each PAK).
  std::size_t nameWidth = TableNameWidth;
  if (!csv && !chart) {
    // The table's name column fits the longest name: a first pass finds it
    // where the log can be read twice; from a pipe it fits any name.
    if (S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_SET) == 0) {
      ScoreLogReader widths;
      auto widest = [&](const LoggedScore& e) { nameWidth = std::max(nameWidth, e.pak.size()); };
      if (!ReadInPieces(
              fd, [&](std::string_view p) { widths.Feed(p, widest); }, why))
        return fail();
      widths.Finish(widest);
      if (::lseek(fd, 0, SEEK_SET) != 0) {
        why = std::strerror(errno);
        return fail();
      }
    } else {
      nameWidth = std::max(nameWidth, std::size_t{12});
    }
  }

  ScoreLogReader reader;
  ScoreChartBuilder chartBuilder;
  if (!chart) io.out << (csv ? ScoreCsvHeader() : ScoreTableHeader(nameWidth));
  ScoreLogReader::Sink sink = [&](const LoggedScore& e) {
    if (chart)
      chartBuilder.Add(e);
    else
      io.out << (csv ? ScoreCsvRow(e) : ScoreTableRow(e, nameWidth));
  };
  // A reader that went away (`| head`) ends the reading too.
  bool read = ReadInPieces(
      fd,
      [&](std::string_view p) {
        if (io.out) reader.Feed(p, sink);
      },
      why);
  ::close(fd);
  fd = -1;
  if (!read) return fail();
  if (!io.out) return outputFailed();
  reader.Finish(sink);
  if (chart)
    io.out << (chartBuilder.Empty() ? std::string("No drills recorded yet.\n")
                                    : chartBuilder.Text());

  if (long long damaged = reader.DamagedCount()) {
    const auto& first = reader.FirstDamagedLines();
    auto& e = io.Error() << path << ": skipped " << damaged << " damaged "
                         << (damaged == 1 ? "line" : "lines") << " (";
    for (std::size_t i = 0; i < first.size(); ++i) e << (i ? ", " : "") << first[i];
    e << (damaged > static_cast<long long>(first.size()) ? ", ...)\n" : ")\n");
  }
  io.out.flush();
  return io.out ? Ok : outputFailed();
}

}  // namespace

int RunCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args(argv + 1, argv + std::max(argc, 1));
  Io io{out, err, ""};
  if (args.empty()) return io.Usage("no command given");
  const std::string command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  io.command = command;
  if (command == "--help" || command == "-h" || command == "help") {
    out << kHelp;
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
      return study::DueCommand(rest, out, err, fs, now);
    }
    if (command == "samples") return Samples(rest, out, err);
  } catch (const console::Failure& f) {
    io.Error() << FailureMessage(f) << "\n";
    return Failed;
  } catch (const std::exception& e) {
    io.Error() << e.what() << "\n";
    return Failed;
  }
  err << "kestrane: unknown command '" << command << "'\n" << kUsage;
  return UsageError;
}

int RunCommand(int argc, char** argv) {
  return RunCommand(argc, argv, std::cout, std::cerr);
}

}  // namespace kestrane::cli
