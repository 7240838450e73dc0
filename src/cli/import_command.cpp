// kestrane import: its options, and the cards of a text file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.hpp"
#include "base/failure.hpp"
#include "cli/card_text.hpp"
#include "cli/command_kit.hpp"
#include "cli/import_kit.hpp"
#include "cli/standard_streams.hpp"
#include "pak/card.hpp"
#include "storage/files.hpp"

namespace kestrane::cli::internal {

namespace {

// Standard input or a file, read a piece at a time.
class Input {
 public:
  // Opens `path` ("-": standard input), or gives the problem naming it.
  console::Expected<void> Open(const std::string& path) {
    // own_ stays false for standard input, so the destructor leaves it open.
    if (path == "-") {
      fd_ = STDIN_FILENO;
      return {};
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return console::WorkProblem(path + ": " + std::strerror(errno));
    // Set before the directory check, so that the destructor closes the descriptor on that way out
    // too.
    own_ = true;
    // Opening a directory for reading succeeds and only the read would fail, so it is told apart
    // here, while the message can name the path.
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode))
      return console::WorkProblem(path + ": is a directory");
    return {};
  }
  ~Input() {
    if (own_) ::close(fd_);
  }
  std::size_t Read(char* buffer, std::size_t size) {
    // A signal may interrupt the read before it has any data; it is then tried again. The count
    // may be less than size, and 0 means the end, as a ByteSource must give. Other errors throw
    // and reach the runtime_error handler in ImportFile.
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

// Opens the source, then the PAK, and passes each card the reader gives to Put, collecting
// refusals and notes in the listings on the way. A refused card does not end the import; a failure
// of the PAK or of the source does. The source is opened first, so a missing one leaves the PAK
// untouched.
int ImportFile(Io& io, const ImportOptions& options, const std::string& source,
               const std::string& pakArg) {
  Input input;
  if (auto opened = input.Open(source); !opened) return io.Report(opened.error());
  std::string shownSource = source == "-" ? "standard input" : source;
  console::FileSystem fs(".");
  PakTarget target(fs, options.duplicates);
  if (auto opened = target.Open(pakArg, options.force); !opened) return io.Report(opened.error());
  const std::string& shownPak = target.Shown();
  // The reader's callback holds a reference to input, which must stay declared before the reader
  // so as to outlive it.
  CardReader reader([&input](char* b, std::size_t n) { return input.Read(b, n); },
                    console::EndsWithNoCase(source, ".csv"));

  Listing refused(io, "cards not added"), shortened(io, "shortened references"),
      approximated(io, "approximated cards");
  Tally tally;
  const ImportedCard* card = nullptr;
  std::optional<RefusedCard> refusal;
  try {
    while (reader.Next(card, refusal)) {
      // Made only for a line that is reported.
      auto where = [&] {
        return shownSource + ":" + std::to_string(card ? card->line : refusal->line);
      };
      if (refusal) {
        if (auto* e = refused.Line()) *e << where() << ": not added: " << refusal->reason << "\n";
        continue;
      }
      auto result = target.Put(card->card);
      tally.Count(result);
      if (result == PakTarget::Result::Full) {
        if (auto* e = refused.Line())
          *e << where() << ": not added: " << shownPak << " would hold more than " << CardCapacity
             << " cards, the most a drill uses\n";
        continue;
      }
      // NoteCard makes the same tests; they are made here first to spare building the position and
      // reference for a card with no notes.
      if (!card->shortenedFrom.empty() || !card->approximated.empty())
        NoteCard(where(), ReferenceOf(card->card), *card, shortened, approximated);
    }
    // Both handlers below say that no card was added, so added cards must not reach the PAK before
    // this call.
    target.Close();
  } catch (const console::Failure& f) {
    io.Error() << shownPak << ": " << FailureMessage(f) << "; no card was added"
               << (tally.updated ? " (" + std::to_string(tally.updated) + " updated before it)"
                                 : "")
               << "\n";
    return Failed;
  } catch (const std::runtime_error& e) {  // the source could not be read as cards
    io.Error() << shownSource << ": " << e.what() << "; no card was added\n";
    return Failed;
  }
  refused.Finish();
  shortened.Finish();
  approximated.Finish();
  // A note only: the cards have been handled by now, read with the separator the reader chose. Any
  // character but tab, semicolon and comma gets the word "pipe".
  if (auto other = reader.FirstOtherSeparator()) {
    const char* header = other->character == '\t'  ? "tab"
                         : other->character == ';' ? "semicolon"
                         : other->character == ',' ? "comma"
                                                   : "pipe";
    io.Error() << "note: " << shownSource << ": fields read as separated by "
               << CardReader::SeparatorName(reader.Separator()) << "; the reference on line "
               << other->line << ", \"" << other->reference << "\", holds "
               << CardReader::SeparatorName(other->character)
               << ": if that separates the fields, put the line #separator:" << header
               << " first in the file\n";
  }
  if (int line = reader.FirstWindows1252Line())
    io.Error() << "note: " << shownSource << " is not all UTF-8 (line " << line
               << " is the first that is not); such lines were read as Windows-1252\n";

  // Unchanged and skipped cards count too, so importing a file a second time is not taken for a
  // file without cards.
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
  // Done, but not every card: as for a Bible's verses, told apart from a
  // failure. Every card refused is no import at all.
  if (!refused.Count()) return Ok;
  return written ? SomeRefused : Failed;
}
}  // namespace

// Turns the arguments into ImportOptions, refuses options that do not go together, and then picks
// the Bible or the file import. The loop lets a later value of an option replace an earlier one,
// and an empty --bible counts as none.
int Import(Io& io, const Args& a) {
  ImportOptions options;
  options.force = a.Has("--force");
  options.perChapter = a.Has("--per-chapter");
  for (const auto& [n, v] : a.options) {
    if (n == "--bible") options.bible = v;
    if (n == "--into") options.into = v;
    if (n == "--report") options.report = v;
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
  if (!options.into.empty() && !options.perChapter)
    return io.Usage("--into goes with --per-chapter");
  if (!options.report.empty() && options.bible.empty())
    return io.Usage("--report goes with --bible");
  // Progress needs the real standard error, not another stream passed in as io.err, and a terminal
  // behind it, since the line is rewritten with carriage returns.
  options.progress = &io.err == &StandardError() && isatty(STDERR_FILENO);
  if (!options.bible.empty()) return ImportBible(io, options, a.positional);
  // Reached only without --bible. As --into was refused above without --per-chapter, it cannot get
  // past here either.
  if (options.perChapter) return io.Usage("--per-chapter goes with --bible");
  if (a.positional.size() != 2)
    return io.Usage("give the file of cards and the PAK to add them to");
  return ImportFile(io, options, a.positional[0], a.positional[1]);
}
}  // namespace kestrane::cli::internal
