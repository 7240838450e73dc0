// kestrane import --bible: the verses of an installed Bible as cards.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/failure.hpp"
#include "cli/card_text.hpp"
#include "cli/command_kit.hpp"
#include "cli/import_kit.hpp"
#include "pak/card.hpp"
#include "pak/fit_card.hpp"
#include "storage/files.hpp"
#include "text/engine.hpp"

namespace kestrane::cli::internal {

namespace {

// --bible list
int ListBibles(Io& io, const text::Engine& engine) {
  auto bibles = engine.bibles();
  if (bibles.empty()) {
    io.Error() << "no Bible modules are installed (Debian: sword-text-kjv, sword-text-web)\n";
    return Failed;
  }
  // Abbreviations are padded to 8 columns: "KJV" gets 5 spaces, and one of 8 or more characters
  // gets a single space so that it still stands apart from the name.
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
  // Rounded up, so a chapter of exactly CardCapacity verses is one part and one more verse makes
  // two. If CardCapacity were 100, 176 verses would give (176 + 99) / 100 = 2 parts.
  int parts = (v.chapterVerses + CardCapacity - 1) / CardCapacity;
  if (parts > 1) {
    // Also rounded up, so that the letter does not pass the last part. 176 verses in 2 parts are
    // 88 each: verse 88 gives 87 / 88 = 0, "A", and verse 89 gives 88 / 88 = 1, "B".
    int perPart = (v.chapterVerses + parts - 1) / parts;
    chapter += static_cast<char>('A' + (v.verse - 1) / perPart);
  }
  // A long book code gives way so that the name fits the name field.
  std::size_t room = 12 - 4 - std::min<std::size_t>(chapter.size(), 8);
  // For "119A" the room is 12 - 4 - 4 = 4 letters, for "23" it is 6; with ".PAK" the name is at
  // most 12 characters.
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
  // The reader waits when this many verses are queued, so memory stays bounded when writing is the
  // slower side.
  constexpr std::size_t kAhead = 256;
  // The mutex guards queue, done, stop and failure while both threads run. Both wait on the one
  // condition variable, each for its own condition, so a change to queue, done or stop must be
  // followed by a notify.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<text::Verse> queue;
  bool done = false, stop = false;
  std::optional<std::string> failure;
  std::thread reader([&] {
    auto result = engine.lookup(module, references, true, [&](const text::Verse& v) {
      std::unique_lock lock(mutex);
      // stop is part of the condition because a reader waiting on a full queue would otherwise
      // sleep on after the consumer has left, and join would never return.
      changed.wait(lock, [&] { return stop || queue.size() < kAhead; });
      if (stop) return false;
      queue.push_back(v);
      changed.notify_all();
      return true;
    });
    std::lock_guard lock(mutex);
    // done is set even when the lookup failed or was stopped; without it the consumer would wait
    // for ever on an empty queue.
    failure = std::move(result);
    done = true;
    changed.notify_all();
  });
  while (true) {
    text::Verse v;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return done || !queue.empty(); });
      // An empty queue here means done is set; verses still queued when the reader ends are handed
      // out first.
      if (queue.empty()) break;
      v = std::move(queue.front());
      queue.pop_front();
      changed.notify_all();
    }
    // The lock is released while each runs, so the reader can go on filling the queue meanwhile.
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
}  // namespace

namespace {
// For references that name no verse in `module`, when other installed
// Bibles have them: "\"Tob 1:1\" names no verse in KJV; WEB has them";
// else "".
std::string InOtherBibles(const text::Engine& engine, const text::BibleModule& module,
                          const std::string& references) {
  std::string has;
  for (const auto& b : engine.bibles()) {
    if (b.name == module.name) continue;
    bool any = false;
    auto failed = engine.lookup(b.name, references, false, [&](const text::Verse&) {
      any = true;
      return false;  // one is enough
    });
    if (any && !failed) has += (has.empty() ? "" : ", ") + b.abbreviation;
  }
  if (has.empty()) return "";
  return "\"" + references + "\" names no verse in " + module.abbreviation + "; " + has +
         " has them";
}
}  // namespace

int ImportBible(Io& io, const ImportOptions& options, const std::vector<std::string>& positional) {
  auto loaded = text::Load().and_then(
      [](const text::Engine* e) { return text::LoadBible().map([e] { return e; }); });
  if (!loaded) return io.Report(loaded.error());
  const text::Engine* engine = *loaded;
  if (options.bible == "list" || options.bible == "LIST") return ListBibles(io, *engine);
  if (options.perChapter && positional.size() == 2)
    return io.Usage(
        "--per-chapter names each chapter's PAK itself (PS23.PAK, ...): give the "
        "references without " +
        positional[1]);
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
    // If the lookup fails, other Bibles are tried only when not one verse came; once a verse has
    // been found, the lookup's own message is reported.
    std::size_t verses = 0;
    if (auto failed = engine->lookup(module->name, references, false, [&](const text::Verse&) {
          ++verses;
          return true;
        })) {
      std::string elsewhere = verses ? "" : InOtherBibles(*engine, *module, references);
      io.Error() << (elsewhere.empty() ? *failed : elsewhere) << "\n";
      return Failed;
    }
    // This counts only the verses asked for. Cards already in the PAK can still leave too little
    // room, which Put reports verse by verse as Full.
    if (verses > static_cast<std::size_t>(CardCapacity)) {
      io.Error() << "\"" << references << "\" is " << verses << " verses and a PAK holds at most "
                 << CardCapacity
                 << " (the most a drill uses); --per-chapter puts each chapter in a PAK of its "
                    "own\n";
      return Failed;
    }
  }

  if (!options.into.empty()) {
    struct stat st {};
    if (::stat(options.into.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      io.Error() << options.into << ": "
                 << (errno == ENOENT || st.st_mode == 0 ? "no such directory" : "not a directory")
                 << "\n";
      return Failed;
    }
  }
  std::ofstream reportFile;
  if (!options.report.empty()) {
    // Opened, and emptied, before a PAK is opened, so a report that cannot be written stops the
    // import before it has changed a card.
    reportFile.open(options.report, std::ios::out | std::ios::trunc);
    if (!reportFile) {
      io.Error() << options.report << ": " << std::strerror(errno) << "\n";
      return Failed;
    }
  }
  std::ostream* report = options.report.empty() ? nullptr : &reportFile;
  console::FileSystem fs(options.into.empty() ? "." : options.into);
  // The PAKs there already, by their names in capitals: a chapter's PAK
  // may be there as "ps23.pak". Listed once, not once a chapter.
  std::unordered_map<std::string, std::string> present;
  auto capitals = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  if (options.perChapter) {
    try {
      // Of two files whose names differ only in case, emplace keeps the one listed first.
      for (const auto& e : fs.List("*.PAK"))
        if (!e.isDirectory) present.emplace(capitals(e.name), e.name);
    } catch (const console::Failure& f) {
      io.Error() << FailureMessage(f) << "\n";
      return Failed;
    }
  }
  // Outlives the callback, as one PAK takes many verses and the last is closed and summed up after
  // the lookup.
  std::unique_ptr<PakTarget> target;
  std::string targetName;
  Listing refused(io, "verses not added", report), shortened(io, "shortened references", report),
      approximated(io, "approximated verses", report);
  Tally tally;
  std::vector<std::string> paks;
  std::string stopped;  // why the import stopped part-way
  long committed = 0;   // cards added to the PAKs finished
  // On a terminal: a line that says how far the import is.
  auto progress = [&](const std::string& pak) {
    if (!options.progress || !options.perChapter) return;
    std::string line = "kestrane: import: " + std::to_string(paks.size()) +
                       (paks.size() == 1 ? " PAK, now " : " PAKs, now ") + pak;
    // Padded and then cut to 79 columns, so a short line covers what a longer one left and none
    // runs past that width.
    line.resize(std::max<std::size_t>(line.size(), 79), ' ');
    io.err << '\r' << line.substr(0, 79) << std::flush;
  };

  // The callback runs in this thread, so it changes target, tally and stopped without a lock. It
  // must catch what its calls throw: an exception passing through LookupAhead would destroy the
  // reader thread before it is joined, which ends the program.
  auto failure = LookupAhead(*engine, module->name, references, [&](const text::Verse& v) {
    try {
      std::string name = options.perChapter ? ChapterPak(v) : positional[1];
      // Only the last name is compared, so verses must come grouped by chapter for each PAK to be
      // opened once. The old PAK is closed first, and its cards go into committed.
      if (!target || name != targetName) {
        if (target) committed += target->Close();
        target = std::make_unique<PakTarget>(fs, options.duplicates);
        targetName = name;
        // A chapter whose PAK is there as "ps23.pak" makes name "PS23.PAK" and known "ps23.pak";
        // with no such file both are the same.
        std::string known = name;
        if (auto it = present.find(capitals(name)); it != present.end()) known = it->second;
        if (auto opened = target->Open(name, options.force, options.perChapter ? &known : nullptr);
            !opened) {
          stopped = opened.error().what;
          return false;
        }
        paks.push_back(target->Shown());
        progress(target->Shown());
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
              pak::FitCard(reference, v.text, card.card, &card.shortenedFrom, &card.approximated)) {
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
      // The reference is read back from the fitted card, so the note shows what the card holds
      // next to what it was shortened from.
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
    // A failure of the lookup is not yet in stopped here, so the last PAK is still closed and its
    // cards counted. After a stop in the callback the open PAK is not closed here and adds nothing
    // to committed.
    if (target && stopped.empty()) committed += target->Close();
  } catch (const console::Failure& f) {
    if (stopped.empty()) stopped = target->Shown() + ": " + FailureMessage(f);
  }
  // Blanks the progress line so that the messages below do not run into its remains.
  if (options.progress && options.perChapter) io.err << '\r' << std::string(79, ' ') << '\r';
  refused.Finish();
  shortened.Finish();
  approximated.Finish();
  if (report) {
    // Closing flushes the buffer; only then does the stream's state tell of a failed last write.
    reportFile.close();
    if (!reportFile)
      io.Error() << options.report << ": could not be written in full\n";
    else if (refused.Count() + shortened.Count() + approximated.Count())
      io.Error() << "every verse not added and every note is in " << options.report << "\n";
  }
  if (failure) stopped = *failure;
  if (failure && paks.empty() && committed == 0) {
    if (std::string elsewhere = InOtherBibles(*engine, *module, references); !elsewhere.empty()) {
      io.Error() << elsewhere << "\n";
      return Failed;
    }
  }
  if (stopped.empty() && paks.empty()) {
    std::string elsewhere = InOtherBibles(*engine, *module, references);
    io.Error() << (elsewhere.empty()
                       ? "\"" + references + "\" names no verse in " + module->abbreviation
                       : elsewhere)
               << "\n";
    return Failed;
  }
  if (!stopped.empty()) {
    io.Error() << stopped << "; " << committed << " cards were added before it\n";
    return Failed;
  }
  // With one PAK, target is still that PAK; with more it is just the last, so its count is left
  // out.
  if (paks.size() == 1)
    io.out << tally.Summary() << " in " << paks[0] << ", which now holds " << target->Count()
           << ".\n";
  else
    io.out << tally.Summary() << " in " << paks.size() << " PAKs (" << paks.front() << " to "
           << paks.back() << ").\n";
  if (refused.Count())
    io.out << refused.Count() << (refused.Count() == 1 ? " verse was" : " verses were")
           << " not added (" << (report ? "listed in " + options.report : "see above") << ").\n";
  if (target && paks.size() == 1) PakNotes(io, *target);
  return refused.Count() ? SomeRefused : Ok;
}
}  // namespace kestrane::cli::internal
