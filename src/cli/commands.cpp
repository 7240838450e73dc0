// kestrane import / export / scores / samples / due / progress / --help / --version.
#include "study/commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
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
#include "text/engine.hpp"

namespace kestrane::cli {

namespace {

constexpr int Ok = 0;
constexpr int Failed = 1;
constexpr int UsageError = 2;

constexpr const char* kUsage =
    "Usage: kestrane                        start the drill program\n"
    "       kestrane import [--duplicates update|add|skip] [--force] FILE NAME.PAK\n"
    "       kestrane import --bible KJV REFERENCES NAME.PAK\n"
    "       kestrane import --bible KJV --per-chapter REFERENCES\n"
    "       kestrane import --bible list\n"
    "       kestrane export [--format tsv|text|prompts] [-o OUT] NAME.PAK\n"
    "       kestrane scores [--csv | --chart] [LOG]\n"
    "       kestrane study [--new N] [--retention R] [--cram] [NAME.PAK ...]\n"
    "       kestrane study [--type[=words] | --hints] [--in-order] [NAME.PAK ...]\n"
    "       kestrane due [--new N] [NAME.PAK ...]\n"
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
    "                         PS119A.PAK). Needed for more than 120 verses.\n"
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
    "                         PAK (--new N as for study); exit 0 when there is\n"
    "                         something to study today, 1 when there is nothing.\n"
    "  progress [NAME.PAK ...]\n"
    "                         Per card and way: new, learning (an interval under\n"
    "                         a week), known, or memorised (over 30 days); the\n"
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

enum class Duplicates { Update, Add, Skip };

// Refusals and notes are listed one by one up to this many of each kind,
// and counted beyond it.
constexpr std::size_t kListed = 200;

// A report of many lines of one kind, the first kListed of them listed.
class Listing {
 public:
  Listing(Io& io, std::string what) : io_(io), what_(std::move(what)) {}
  std::ostream* Line() {
    ++count_;
    if (count_ > kListed) return nullptr;
    return &(io_.Error());
  }
  void Finish() {
    if (count_ > kListed)
      io_.Error() << "... and " << count_ - kListed << " more " << what_ << ", not listed\n";
  }
  std::size_t Count() const { return count_; }

 private:
  Io& io_;
  std::string what_;
  std::size_t count_ = 0;
};

// One PAK that cards go into: new cards appended, a card whose reference it
// already holds written over in place (or added, or skipped).
class PakTarget {
 public:
  PakTarget(console::FileSystem& fs, Duplicates mode) : fs_(fs), mode_(mode) {}

  // Checks the name and reads the references already there. Gives the
  // reason when the PAK cannot take cards.
  // `known` is a name already resolved against the directory.
  std::optional<std::string> Open(const std::string& utf8Name, bool force,
                                  const std::string* known = nullptr) {
    shown_ = utf8Name;
    try {
      auto programName = console::Utf8ToCp437(utf8Name);
      if (!programName) return utf8Name + kNoCp437Name;
      console::FileSystem::CheckName(*programName);
      name_ = known ? *known : fs_.Resolve(*programName);
      shown_ = console::Cp437ToUtf8(name_);
      std::string base = BaseName(name_);
      if (base.size() > kNameField && !force)
        return shown_ + ": the drill's name field holds " + std::to_string(kNameField) +
               " characters and " + console::Cp437ToUtf8(base) +
               " is longer, so the program could not open it (--force writes it all the same)";
      if (fs_.Exists(name_)) {
        // Opened first: a card that an editor killed part-way left in the
        // journal is finished before the PAK is measured.
        file_ = fs_.OpenRandom(name_, pak::RecordLength);
        std::uint64_t size = file_.Length();
        if (size % pak::RecordLength != 0)
          return shown_ + ": " + std::to_string(size) + " bytes is not a whole number of " +
                 std::to_string(pak::RecordLength) +
                 "-byte records; the PAK looks damaged and was not changed";
        count_ = stored_ = static_cast<long>(size / pak::RecordLength);
        constexpr std::size_t kChunk = 1024;
        for (long first = 0; first < count_; first += kChunk) {
          std::string bytes =
              fs_.ReadRange(name_, static_cast<std::uint64_t>(first) * pak::RecordLength,
                            kChunk * pak::RecordLength);
          for (std::size_t at = 0; at + pak::RecordLength <= bytes.size(); at += pak::RecordLength)
            byReference_.emplace(Key(bytes.substr(at, pak::ReferenceLength)),
                                 first + static_cast<long>(at / pak::RecordLength) + 1);
        }
      }
    } catch (const console::Failure& f) {
      return shown_ + ": " + FailureMessage(f);
    }
    return std::nullopt;
  }

  enum class Result { Added, Updated, Unchanged, Skipped, Full };

  // Throws the file's failure. New cards are kept until Close, which adds
  // them after the last record the PAK holds then (an editor adding cards
  // at the same time keeps its own), all in one write; a card already in
  // the file is written over in place.
  Result Put(const pak::ScriptureCard& card) {
    std::string key = Key(card.reference);
    std::string record = pak::EncodeRecord(card);
    if (auto it = byReference_.find(key); it != byReference_.end() && mode_ != Duplicates::Add) {
      if (mode_ == Duplicates::Skip) return Result::Skipped;
      if (it->second > stored_) {
        std::size_t at = static_cast<std::size_t>(it->second - stored_ - 1) * pak::RecordLength;
        if (pending_.compare(at, pak::RecordLength, record) == 0) return Result::Unchanged;
        pending_.replace(at, pak::RecordLength, record);
        return Result::Updated;
      }
      if (file_.Read(it->second) == record) return Result::Unchanged;
      file_.Write(it->second, record);
      return Result::Updated;
    }
    if (count_ >= CardCapacity) return Result::Full;
    pending_ += record;
    ++count_;
    byReference_.emplace(key, count_);
    return Result::Added;
  }

  // Adds the new cards. Throws the file's failure; the PAK then holds none
  // of them.
  // Gives how many were added.
  long Close() {
    long added = 0;
    if (!pending_.empty()) {
      if (!file_.IsOpen()) file_ = fs_.OpenRandom(name_, pak::RecordLength);
      std::string cards = std::move(pending_);
      pending_.clear();
      added = static_cast<long>(cards.size() / pak::RecordLength);
      count_ = stored_ = file_.AppendRecords(cards);
    }
    if (file_.IsOpen()) file_.Close();
    return added;
  }
  const std::string& Shown() const { return shown_; }
  const std::string& Name() const { return name_; }
  long Count() const { return count_; }

 private:
  static constexpr std::size_t kNameField = 12;
  static std::string Key(std::string_view reference) {
    std::string k(reference);
    while (!k.empty() && k.back() == ' ') k.pop_back();
    return k;
  }

  console::FileSystem& fs_;
  Duplicates mode_;
  std::string name_, shown_;
  long count_ = 0;   // records, the new ones included
  long stored_ = 0;  // records in the file
  std::string pending_;
  std::unordered_map<std::string, long> byReference_;
  console::RandomFile file_;
};

// What an import did, over one PAK or many.
struct Tally {
  long added = 0, updated = 0, unchanged = 0, skipped = 0, full = 0;
  void Count(PakTarget::Result r) {
    switch (r) {
      case PakTarget::Result::Added:
        ++added;
        break;
      case PakTarget::Result::Updated:
        ++updated;
        break;
      case PakTarget::Result::Unchanged:
        ++unchanged;
        break;
      case PakTarget::Result::Skipped:
        ++skipped;
        break;
      case PakTarget::Result::Full:
        ++full;
        break;
    }
  }
  // "Added 3 cards, updated 1 (2 already the same), skipped 0"
  std::string Summary() const {
    std::string s = "Added " + std::to_string(added) + (added == 1 ? " card" : " cards") +
                    ", updated " + std::to_string(updated + unchanged);
    if (unchanged) s += " (" + std::to_string(unchanged) + " already the same)";
    return s + ", skipped " + std::to_string(skipped);
  }
};

std::string Plain(const std::vector<text::Approximation>& approximated) {
  std::string s;
  for (const auto& a : approximated) {
    if (!s.empty()) s += ", ";
    s += "\"" + a.original + "\" as \"" + a.replacement + "\"";
  }
  return s;
}

struct ImportOptions {
  Duplicates duplicates = Duplicates::Update;
  bool force = false;
  bool perChapter = false;
  std::string bible;
};

// Notes on a card that was written: its reference shortened, characters
// written in other letters.
void NoteCard(const std::string& where, const std::string& reference, const ImportedCard& c,
              Listing& shortened, Listing& approximated) {
  if (!c.shortenedFrom.empty())
    if (auto* e = shortened.Line())
      *e << where << ": note: \"" << c.shortenedFrom << "\" is written \"" << reference
         << "\" to fit the card's 15 columns\n";
  if (!c.approximated.empty())
    if (auto* e = approximated.Line())
      *e << where << ": note: code page 437 lacks " << Plain(c.approximated) << "\n";
}

std::string ReferenceOf(const pak::ScriptureCard& card) {
  std::string r = card.reference;
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return console::Cp437ToUtf8(r);
}

// Standard input or a file, read a piece at a time.
class Input {
 public:
  bool Open(const std::string& path, std::string& why) {
    if (path == "-") {
      fd_ = STDIN_FILENO;
      return true;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
      why = std::strerror(errno);
      return false;
    }
    own_ = true;
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      why = "is a directory";
      return false;
    }
    return true;
  }
  ~Input() {
    if (own_) ::close(fd_);
  }
  std::size_t Read(char* buffer, std::size_t size) {
    while (true) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::runtime_error(std::string("reading failed: ") + std::strerror(errno));
      return static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_ = -1;
  bool own_ = false;
};

void PakNotes(Io& io, const PakTarget& target) {
  std::string base = BaseName(target.Name());
  if (!console::MatchesPattern("*.PAK", base))
    io.err << "kestrane: note: the program offers only *.PAK files; " << console::Cp437ToUtf8(base)
           << " will not be listed\n";
  if (base.size() > 12)
    io.err << "kestrane: note: the drill's name field holds 12 characters; "
           << console::Cp437ToUtf8(base) << " is longer and cannot be typed there\n";
}

int ImportFile(Io& io, const ImportOptions& options, const std::string& source,
               const std::string& pakArg) {
  Input input;
  std::string why;
  if (!input.Open(source, why)) {
    io.Error() << source << ": " << why << "\n";
    return Failed;
  }
  std::string shownSource = source == "-" ? "standard input" : source;
  console::FileSystem fs(".");
  PakTarget target(fs, options.duplicates);
  if (auto reason = target.Open(pakArg, options.force)) {
    io.Error() << *reason << "\n";
    return Failed;
  }
  const std::string& shownPak = target.Shown();
  CardReader reader([&input](char* b, std::size_t n) { return input.Read(b, n); },
                    EndsWithNoCase(source, ".csv"));

  Listing refused(io, "cards not added"), shortened(io, "shortened references"),
      approximated(io, "approximated cards");
  Tally tally;
  std::optional<ImportedCard> card;
  std::optional<RefusedCard> refusal;
  try {
    while (reader.Next(card, refusal)) {
      const std::string where =
          shownSource + ":" + std::to_string(card ? card->line : refusal->line);
      if (refusal) {
        if (auto* e = refused.Line()) *e << where << ": not added: " << refusal->reason << "\n";
        continue;
      }
      auto result = target.Put(card->card);
      tally.Count(result);
      if (result == PakTarget::Result::Full) {
        if (auto* e = refused.Line())
          *e << where << ": not added: " << shownPak << " would hold more than " << CardCapacity
             << " cards, the most a drill uses\n";
        continue;
      }
      NoteCard(where, ReferenceOf(card->card), *card, shortened, approximated);
    }
    target.Close();
  } catch (const console::Failure& f) {
    io.Error() << shownPak << ": " << FailureMessage(f) << "; no card was added"
               << (tally.updated ? " (" + std::to_string(tally.updated) + " updated before it)"
                                 : "")
               << "\n";
    return Failed;
  }
  refused.Finish();
  shortened.Finish();
  approximated.Finish();
  if (int line = reader.FirstWindows1252Line())
    io.Error() << "note: " << shownSource << " is not all UTF-8 (line " << line
               << " is the first that is not); such lines were read as Windows-1252\n";

  long written = tally.added + tally.updated + tally.unchanged + tally.skipped;
  if (written == 0 && refused.Count() == 0) {
    io.Error() << shownSource << ": no cards in the file\n";
    return Failed;
  }
  io.out << tally.Summary() << " in " << shownPak << ", which now holds " << target.Count()
         << ".\n";
  if (refused.Count())
    io.out << refused.Count() << (refused.Count() == 1 ? " card was" : " cards were")
           << " not added (see above).\n";
  PakNotes(io, target);
  return refused.Count() ? Failed : Ok;
}

// --bible list
int ListBibles(Io& io, const text::Engine& engine) {
  auto bibles = engine.bibles();
  if (bibles.empty()) {
    io.Error() << "no Bible modules are installed (Debian: sword-text-kjv, sword-text-web)\n";
    return Failed;
  }
  for (const auto& b : bibles)
    io.out << b.abbreviation
           << (b.abbreviation.size() < 8 ? std::string(8 - b.abbreviation.size(), ' ') : " ")
           << b.name << "  " << b.description << "\n";
  return Ok;
}

// The PAK a verse goes into with --per-chapter: "PS23.PAK", or for a
// chapter of more verses than a drill takes, a part of it: "PS119A.PAK".
std::string ChapterPak(const text::Verse& v) {
  std::string book;
  for (char c : v.bookCode) book += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string chapter = std::to_string(v.chapter);
  int parts = (v.chapterVerses + CardCapacity - 1) / CardCapacity;
  if (parts > 1) {
    int perPart = (v.chapterVerses + parts - 1) / parts;
    chapter += static_cast<char>('A' + (v.verse - 1) / perPart);
  }
  // A long book code gives way so that the name fits the name field.
  std::size_t room = 12 - 4 - std::min<std::size_t>(chapter.size(), 8);
  return book.substr(0, room) + chapter + ".PAK";
}

// The verses of a lookup, handed to `each` in this thread while the Bible
// library reads the next ones in another: reading the text and writing the
// PAKs take about as long as each other. `each` must not use the Bible
// library itself (a verse's reference, "Ps 119:176" at the longest, never
// needs shortening).
std::optional<std::string> LookupAhead(const text::Engine& engine, const std::string& module,
                                       const std::string& references,
                                       const std::function<bool(const text::Verse&)>& each) {
  constexpr std::size_t kAhead = 256;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<text::Verse> queue;
  bool done = false, stop = false;
  std::optional<std::string> failure;
  std::thread reader([&] {
    auto result = engine.lookup(module, references, true, [&](const text::Verse& v) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return stop || queue.size() < kAhead; });
      if (stop) return false;
      queue.push_back(v);
      changed.notify_all();
      return true;
    });
    std::lock_guard lock(mutex);
    failure = std::move(result);
    done = true;
    changed.notify_all();
  });
  while (true) {
    text::Verse v;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return done || !queue.empty(); });
      if (queue.empty()) break;
      v = std::move(queue.front());
      queue.pop_front();
      changed.notify_all();
    }
    if (!each(v)) {
      std::lock_guard lock(mutex);
      stop = true;
      changed.notify_all();
      break;
    }
  }
  reader.join();
  return failure;
}

int ImportBible(Io& io, const ImportOptions& options, const std::vector<std::string>& positional) {
  std::string why;
  const text::Engine* engine = text::Load(why);
  if (!engine) {
    io.Error() << why << "\n";
    return Failed;
  }
  if (options.bible == "list" || options.bible == "LIST") return ListBibles(io, *engine);
  if (positional.size() != (options.perChapter ? 1u : 2u))
    return io.Usage(options.perChapter
                        ? "give the references; each chapter goes into a PAK of its own"
                        : "give the references and the PAK to put them in");
  auto module = engine->findBible(options.bible);
  if (!module) {
    auto& e = io.Error() << "no Bible " << options.bible << " is installed; there are:";
    for (const auto& b : engine->bibles()) e << " " << b.abbreviation << " (" << b.name << ")";
    e << "\n";
    return Failed;
  }
  const std::string& references = positional[0];
  // Without --per-chapter all must fit one PAK: counted before anything is
  // written.
  if (!options.perChapter) {
    std::size_t verses = 0;
    if (auto failed = engine->lookup(module->name, references, false, [&](const text::Verse&) {
          ++verses;
          return true;
        })) {
      io.Error() << *failed << "\n";
      return Failed;
    }
    if (verses > static_cast<std::size_t>(CardCapacity)) {
      io.Error() << "\"" << references << "\" is " << verses << " verses and a PAK holds at most "
                 << CardCapacity
                 << " (the most a drill uses); --per-chapter puts each chapter in a PAK of its "
                    "own\n";
      return Failed;
    }
  }

  console::FileSystem fs(".");
  // The PAKs there already, by their names in capitals: a chapter's PAK
  // may be there as "ps23.pak". Listed once, not once a chapter.
  std::unordered_map<std::string, std::string> present;
  auto capitals = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  if (options.perChapter) {
    try {
      for (const auto& e : fs.List("*.PAK"))
        if (!e.isDirectory) present.emplace(capitals(e.name), e.name);
    } catch (const console::Failure& f) {
      io.Error() << FailureMessage(f) << "\n";
      return Failed;
    }
  }
  std::unique_ptr<PakTarget> target;
  std::string targetName;
  Listing refused(io, "verses not added"), shortened(io, "shortened references"),
      approximated(io, "approximated verses");
  Tally tally;
  std::vector<std::string> paks;
  std::string stopped;  // why the import stopped part-way
  long committed = 0;   // cards added to the PAKs finished

  auto failure = LookupAhead(*engine, module->name, references, [&](const text::Verse& v) {
    try {
      std::string name = options.perChapter ? ChapterPak(v) : positional[1];
      if (!target || name != targetName) {
        if (target) committed += target->Close();
        target = std::make_unique<PakTarget>(fs, options.duplicates);
        targetName = name;
        std::string known = name;
        if (auto it = present.find(capitals(name)); it != present.end()) known = it->second;
        if (auto reason =
                target->Open(name, options.force, options.perChapter ? &known : nullptr)) {
          stopped = *reason;
          return false;
        }
        paks.push_back(target->Shown());
      }
      const std::string reference = text::VerseReference(v);
      if (v.text.empty()) {
        if (auto* e = refused.Line())
          *e << module->abbreviation << " " << reference
             << ": not added: the module has no text for it\n";
        return true;
      }
      ImportedCard card{0, {}, {}, {}};
      if (auto reason =
              FitCard(reference, v.text, card.card, &card.shortenedFrom, &card.approximated)) {
        if (auto* e = refused.Line())
          *e << module->abbreviation << " " << reference << ": not added: " << *reason << "\n";
        return true;
      }
      auto result = target->Put(card.card);
      tally.Count(result);
      if (result == PakTarget::Result::Full) {
        if (auto* e = refused.Line())
          *e << module->abbreviation << " " << reference << ": not added: " << target->Shown()
             << " would hold more than " << CardCapacity << " cards, the most a drill uses\n";
        return true;
      }
      NoteCard(module->abbreviation + " " + reference, ReferenceOf(card.card), card, shortened,
               approximated);
      return true;
    } catch (const console::Failure& f) {
      stopped = (target ? target->Shown() + ": " : std::string()) + FailureMessage(f);
    } catch (const std::exception& e) {
      stopped = e.what();
    }
    return false;
  });
  try {
    if (target && stopped.empty()) committed += target->Close();
  } catch (const console::Failure& f) {
    if (stopped.empty()) stopped = target->Shown() + ": " + FailureMessage(f);
  }
  refused.Finish();
  shortened.Finish();
  approximated.Finish();
  if (failure) stopped = *failure;
  if (stopped.empty() && paks.empty()) {
    io.Error() << "\"" << references << "\" names no verse in " << module->abbreviation << "\n";
    return Failed;
  }
  if (!stopped.empty()) {
    io.Error() << stopped << "; " << committed << " cards were added before it\n";
    return Failed;
  }
  if (paks.size() == 1)
    io.out << tally.Summary() << " in " << paks[0] << ", which now holds " << target->Count()
           << ".\n";
  else
    io.out << tally.Summary() << " in " << paks.size() << " PAKs (" << paks.front() << " to "
           << paks.back() << ").\n";
  if (refused.Count())
    io.out << refused.Count() << (refused.Count() == 1 ? " verse was" : " verses were")
           << " not added (see above).\n";
  if (target && paks.size() == 1) PakNotes(io, *target);
  return refused.Count() ? Failed : Ok;
}

int Import(Io& io, const std::vector<std::string>& args) {
  Args a =
      ParseArgs(args, {"--help", "-h", "--force", "--per-chapter"}, {"--bible", "--duplicates"});
  if (Wants(a, {"--help", "-h"})) {
    io.out << kUsage;
    return Ok;
  }
  if (!a.bad.empty()) return io.Usage(a.bad);
  ImportOptions options;
  options.force = Wants(a, {"--force"});
  options.perChapter = Wants(a, {"--per-chapter"});
  for (const auto& [n, v] : a.options) {
    if (n == "--bible") options.bible = v;
    if (n == "--duplicates") {
      if (v == "update")
        options.duplicates = Duplicates::Update;
      else if (v == "add")
        options.duplicates = Duplicates::Add;
      else if (v == "skip")
        options.duplicates = Duplicates::Skip;
      else
        return io.Usage("--duplicates is update, add or skip, not " + v);
    }
  }
  if (!options.bible.empty()) return ImportBible(io, options, a.positional);
  if (options.perChapter) return io.Usage("--per-chapter goes with --bible");
  if (a.positional.size() != 2)
    return io.Usage("give the file of cards and the PAK to add them to");
  return ImportFile(io, options, a.positional[0], a.positional[1]);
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
  if (data.size() % pak::RecordLength != 0) {
    io.Error() << shown << ": " << data.size() << " bytes is not a whole number of "
               << pak::RecordLength << "-byte records; it is no PAK, or a damaged one\n";
    return Failed;
  }
  std::size_t count = data.size() / pak::RecordLength;
  std::vector<pak::ScriptureCard> cards;
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view record =
        std::string_view(data).substr(i * pak::RecordLength, pak::RecordLength);
    for (int k = 1; k <= pak::LineCount; ++k)
      if (record[static_cast<std::size_t>(pak::LineOffset(k))] != '\\') {
        io.Error() << shown << ": record " << i + 1 << " has no \"\\\" before line " << k
                   << " (byte " << i * pak::RecordLength + pak::LineOffset(k) + 1
                   << "); it is no PAK, or a damaged one\n";
        return Failed;
      }
    cards.push_back(pak::DecodeRecord(record));
  }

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
