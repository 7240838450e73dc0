/*
 * Reads the options of study and due, loads the cards of the PAKs named, and prints the due report
 * and the summary of a session. DueCommand parses the words and hands them to Due, which loads
 * either full cards or only their keys; DueReport then replays the review log into a schedule,
 * plans the day and prints a table. Bad options and unusable PAKs travel as Expected values, while
 * failures thrown by file access are caught per PAK or around the log. The due command's exit code
 * is 0 with something to study, 1 with nothing, and 2 for an error or a PAK left out.
 */
#include "study/commands.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <type_traits>
#include <unordered_set>

#include "base/cp437.hpp"
#include "base/failure.hpp"
#include "pak/record.hpp"
#include "study/parameters_line.hpp"
#include "study/passage.hpp"
#include "study/snapshot.hpp"

namespace kestrane::study {

namespace {

// Converts one character at a time and gives nothing at the first that is malformed or has no
// CP437 byte. "É.PAK" is six bytes in UTF-8 and five here.
std::optional<std::string> ProgramName(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    auto step = console::DecodeUtf8(utf8);
    if (!step.cp) return std::nullopt;
    auto byte = console::UnicodeToCp437(*step.cp);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    utf8.remove_prefix(step.consumed);
  }
  return out;
}

// The whole text must be a number: "12x" stops at the x and is refused, as is an empty text, while
// "1e2" is taken as 100. `value` may be changed even when the answer is false, and ranges are left
// to the caller.
bool Number(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end && *end == '\0';
}

}  // namespace

console::Expected<StudyArgs> StudyArgsOf(const console::Args& a) {
  StudyArgs out;
  out.paks = a.positional;
  out.cram = a.Has("--cram");
  out.passage = a.Has("--passage");
  double v = 0;
  if (auto value = a.Value("--new")) {
    // The bounds come before the cast, so a number such as 1e12 never reaches it. The cast then
    // finds fractions: 2.5 becomes 2, which differs. 0 is allowed and asks for no new cards.
    if (!Number(*value, v) || v < 0 || v > 100000 || v != static_cast<int>(v))
      return console::UsageProblem("--new takes a whole number of cards, not " + *value);
    out.newLimit = static_cast<int>(v);
  }
  if (auto value = a.Value("--retention")) {
    // Written as a negated range so that "nan", which strtod accepts and which fails both
    // comparisons, is refused too.
    if (!Number(*value, v) || !(v >= 0.5 && v <= 0.99))
      return console::UsageProblem(
          "--retention takes a fraction from 0.5 to 0.99 (0.9 keeps 90 %), not " + *value);
    out.retention = v;
    // Tells OptionsFor that the value was asked for, so that it goes before the one in the log.
    out.retentionGiven = true;
  }
  const auto perDay = a.Value("--per-day");
  if (perDay) {
    if (!Number(*perDay, v) || v < 1 || v > 100000 || v != static_cast<int>(v))
      return console::UsageProblem("--per-day takes a whole number of cards from 1, not " +
                                   *perDay);
    out.perDay = static_cast<int>(v);
  }
  const auto context = a.Value("--context");
  if (context && (!Number(*context, v) || v < 0 || v > 3 || v != static_cast<int>(v)))
    return console::UsageProblem("--context takes 0 to 3 verses, not " + *context);
  // Tested only after both values have been found valid. When both are given without --passage,
  // the message names --context.
  if ((perDay || context) && !out.passage)
    return console::UsageProblem(std::string(context ? "--context" : "--per-day") +
                                 " is for --passage");
  return out;
}

console::Expected<StudyArgs> ParseStudyArgs(const std::vector<std::string>& words) {
  // StudyArgsOf runs only when the words parsed; otherwise the parser's own problem is passed on.
  return console::ParseOptions(DueOptions, words).and_then(StudyArgsOf);
}

namespace {

// LoadStudyCards and LoadCardKeys: `append(key, bytes, cards)` adds the
// cards of each PAK read. With `reserve`, room for every card is made
// first, from the sizes of the files.
template <class Card, class Append>
console::Expected<LoadedCards<Card>> LoadCards(console::FileSystem& fs,
                                               const std::vector<std::string>& names,
                                               const char* command, bool reserve, Append append) {
  std::vector<std::string> files;  // program names (CP437)
  if (names.empty()) {
    // No names means each PAK of the directory; a directory whose name ends in .PAK is passed
    // over.
    for (const auto& e : fs.List("*.PAK"))
      if (!e.isDirectory) files.push_back(e.name);
    if (files.empty()) {
      std::string hint = NoPaksHint;
      hint.pop_back();  // the line's end is the problem's
      return console::WorkProblem("no *.PAK files in this directory\n" + hint);
    }
  }
  // The names listed are the files' own; a name given is resolved.
  const bool listed = names.empty();
  // A name that can't be converted ends the whole command before any PAK is read. Later troubles
  // leave out only the PAK they concern.
  for (const auto& n : names) {
    auto p = ProgramName(n);
    if (!p)
      return console::WorkProblem(n + ": the name holds a character that code page 437 lacks");
    files.push_back(*p);
  }
  LoadedCards<Card> out;
  std::vector<Card>& cards = out.cards;
  if (reserve) {
    // Room for every card at once: moving them as the list grows costs more
    // than the stat of each file.
    std::uint64_t records = 0;
    for (const auto& f : files) {
      // A file that fails here is left out of the sum and no more: the reading loop below meets it
      // again and reports it.
      try {
        console::FileSystem::CheckName(f);
        const auto size = fs.Size(listed ? f : fs.Resolve(f));
        // A PAK that is too large will not be loaded, so it asks for no room.
        if (!pak::WhyTooLargeForAPak(size)) records += pak::RecordCountForLength(size);
      } catch (const console::Failure&) {
        // said below
      }
    }
    // Two places for each record: 300 records reserve 600 cards. The count is capped at 4,194,304
    // records, which bounds the memory asked for ahead. This is only a reservation, so a wrong
    // estimate costs speed or memory and not cards.
    cards.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(records, 1u << 22) * 2));
  }
  std::unordered_set<std::string> loaded;  // PAK keys
  std::string lines;                       // "A.PAK: why" of each PAK left out, one after another
  const std::string prefix = std::string("kestrane: ") + command + ": ";
  // Builds two texts. `out.skipped` has the prefix on each line and is printed as it is. `lines`
  // lacks it on the first line, because the caller that prints a problem puts it there: two bad
  // PAKs give "A.PAK: why", then "kestrane: due: B.PAK: why".
  auto skip = [&](const std::string& line) {
    if (!lines.empty()) lines += "\n" + prefix;
    lines += line;
    out.skipped += prefix + line + "\n";
  };
  std::string bytes;  // of each PAK in turn
  for (const auto& f : files) {
    // Set before the try so that the catch has a name to show, even when the name itself is
    // refused. Once resolved, the file's own name takes its place.
    std::string shown = console::Cp437ToUtf8(f);
    try {
      console::FileSystem::CheckName(f);
      std::string name = listed ? f : fs.Resolve(f);
      shown = console::Cp437ToUtf8(name);
      std::string key = PakKey(shown);
      // The key goes in before the file is read, so a PAK that turns out to be bad is also
      // reported once when it is named twice.
      if (!loaded.insert(key).second) continue;  // named twice
      std::uint64_t size = 0;
      // When the file was read, its bytes are judged; when it went over the limit, `size` gives
      // the reason instead.
      auto why = fs.ReadAllUpTo(name, pak::MostRecords * pak::RecordLength, bytes, size)
                     ? pak::WhyNoPak(bytes)
                     : pak::WhyTooLargeForAPak(size);
      if (why) {
        skip(shown + ": " + *why);
        continue;
      }
      // `bytes` is used again for the next PAK, so what `append` keeps must not point into it.
      // Cards go in PAK by PAK, an order DueReport makes use of.
      append(key, bytes, cards);
      out.paks.push_back(key);
      // Unless made above: room for as many cards again in each PAK still
      // to read, after the first.
      if (!reserve && out.paks.size() == 1)
        cards.reserve(std::min<std::size_t>(cards.size() * files.size(), 1u << 20));
    } catch (const console::Failure& e) {
      // One PAK that can't be read doesn't stop the others.
      skip(shown + ": " + console::FailureText(e.number));
    }
  }
  // Only a run that loaded nothing is a problem. With at least one PAK loaded the result stands,
  // and `skipped` tells the caller what is missing from it.
  if (out.paks.empty() && !lines.empty()) return console::WorkProblem(lines);
  return out;
}

}  // namespace

console::Expected<StudyCards> LoadStudyCards(console::FileSystem& fs,
                                             const std::vector<std::string>& names,
                                             const char* command, bool withText) {
  // Full cards are worth a first pass over the file sizes, so `reserve` is set.
  return LoadCards<StudyCard>(
      fs, names, command, true,
      [withText](const std::string& key, std::string_view bytes, std::vector<StudyCard>& cards) {
        AppendCardsOfPak(key, bytes, withText, cards);
      });
}

console::Expected<LoadedCards<pak::CardKey>> LoadCardKeys(console::FileSystem& fs,
                                                          const std::vector<std::string>& names,
                                                          const char* command) {
  // Keys go without that pass; their room is estimated from the first PAK read. With 500 keys in
  // the first of 4 PAKs, room is made for 2000.
  return LoadCards<pak::CardKey>(fs, names, command, false, pak::AppendCardKeysOfPak);
}

console::Expected<void> CheckLogWritable(const std::string& logPath) {
  // Opened for appending but without O_CREAT, so the check neither changes a log nor leaves an
  // empty one behind.
  int fd = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  int err = errno;
  if (err == ENOENT) {
    // Missing: the directory must let it be made.
    std::size_t slash = logPath.rfind('/');
    // The slash is kept, so that a log directly under the root gives "/" and not an empty name.
    const std::string dir = slash == std::string::npos ? "." : logPath.substr(0, slash + 1);
    // Making a file needs both write and search permission on its directory. AT_EACCESS asks for
    // the effective user, the one open() goes by.
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
    // From here the directory's reason is reported, which says more than that the log is missing.
    err = errno;
  }
  return console::WorkProblem(std::strerror(err));
}

SessionOptions OptionsFor(const console::FileSystem& fs, const StudyArgs& a, std::ostream* notes,
                          const char* command) {
  SessionOptions o;
  o.logPath = fs.PathOf(ReviewLogName);
  ParametersInUse in = ParametersOfLog(o.logPath);
  // Takes over the log's whole set of parameters, retention included, so it must come before the
  // retention line below.
  if (in.newest) o.parameters = in.newest->parameters;
  if (notes) *notes << IgnoredNote(command, in.ignored);
  // A retention in the log holds unless the user gave one. With 0.92 in the log, no option leaves
  // 0.92 and --retention 0.85 gives 0.85; a log without parameters takes the value in `a`.
  if (a.retentionGiven || !in.newest) o.parameters.retention = a.retention;
  o.newLimit = a.newLimit;
  o.cram = a.cram;
  return o;
}

// 125 seconds are shown as "2 min 5 s". `today` must be counted in the same day numbers as
// `s.nextDue`.
std::string SummaryText(const SessionSummary& s, long today) {
  std::ostringstream out;
  out << "Studied " << s.reviewed << (s.reviewed == 1 ? " card" : " cards") << " (" << s.fresh
      << " new, " << s.missed << " missed) in " << s.seconds / 60 << " min " << s.seconds % 60
      << " s.";
  // A cram session ends the text here, as it has no bearing on when cards fall due.
  if (s.cram) {
    out << " Cram: nothing was recorded.\n";
    return out.str();
  }
  out << " Next due: ";
  // An overdue day also reads as "today"; only later days are written out, with "(tomorrow)" added
  // for the very next.
  if (!s.nextDue)
    out << "nothing";
  else if (*s.nextDue <= today)
    out << "today";
  else
    out << DayText(*s.nextDue) << (*s.nextDue == today + 1 ? " (tomorrow)" : "");
  out << ".\n";
  return out.str();
}

namespace {

// A PAK's line of the due report.
struct DueRow {
  // `due` counts cards seen before that today's plan asks. `fresh` counts those with no state at
  // all, and `newToday` the new ones the plan takes, so a row reads "40 (10)".
  std::size_t due = 0, fresh = 0, newToday = 0;
  std::optional<long> next;
};

// An empty day counts as later than any other, so the first one offered is kept.
void Sooner(std::optional<long>& day, long other) {
  if (!day || other < *day) day = other;
}

// The rows of PAKs learnt as passages: what study --passage asks today,
// each verse once (reference to verse; the other way is never asked), a
// long verse's lines each a card. A
// due verse the cap holds back is due again tomorrow. The first day after
// today a verse falls due.
std::optional<long> PassageRows(const std::vector<StudyCard>& cards, const Schedule& schedule,
                                long today, int newLimit, int perDay,
                                std::map<std::string, DueRow>& rows) {
  const std::vector<StudyCard> order = PassageOrder(cards);
  // Keyed by PAK and reference without the way, so once one card of a verse is planned, its other
  // cards count as asked too.
  std::unordered_set<VerseView, VerseViewHash> asked;
  const std::vector<StudyCard> plan = PlanPassageDay(order, schedule, today, newLimit, perDay);
  for (const StudyCard& c : plan) {
    asked.emplace(c.pak, c.reference);
    DueRow& r = rows[c.pak];
    // A card the schedule knows is a review; one it doesn't know is new today.
    ++(schedule.Find(c.pak, c.reference, c.way) ? r.due : r.newToday);
  }
  std::optional<long> next;
  for (const StudyCard& c : order) {
    DueRow& r = rows[c.pak];
    const CardState* s = schedule.Find(c.pak, c.reference, c.way);
    // With today as day 100: a card due on 103 gives 103; one due on 98 and last seen on 95 was
    // held back and gives 101; one due by 100 but already seen today gives no day.
    long day = 0;
    if (!s) {
      // Counted before the look at `asked`, so the new verses planned for today are part of
      // `fresh`.
      ++r.fresh;
      continue;
    }
    if (asked.count({c.pak, c.reference})) continue;  // asked today (some early, on a light day)
    if (s->dueDay > today)
      day = s->dueDay;
    else if (s->lastDay != today)
      day = today + 1;  // due, held back by the cap
    else
      continue;
    Sooner(r.next, day);
    Sooner(next, day);
  }
  return next;
}

// What a usage error of `due` ends with (the command line's own style).
std::string DueUsageTail() {
  return std::string("Usage: ") + DueUsageLine + "Try 'kestrane help due' for more.\n";
}
}  // namespace

int DueCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               console::FileSystem& fs, const std::tm& now) {
  // Asking for help wins wherever it stands, even beside options that would not parse, and is no
  // error.
  if (std::find(args.begin(), args.end(), "--help") != args.end() ||
      std::find(args.begin(), args.end(), "-h") != args.end()) {
    out << "Usage: " << DueUsageLine;
    return 0;
  }
  auto parsed = console::ParseOptions(DueOptions, args);
  if (!parsed) {
    err << "kestrane: due: " << parsed.error().what << "\n" << DueUsageTail();
    return 2;
  }
  return Due(*parsed, out, err, fs, now);
}

namespace {

// The due report of the cards loaded: as passages (study --passage) when
// they are StudyCards with their text, else as study asks them.
template <class Card>
int DueReport(const StudyArgs& a, const console::Expected<LoadedCards<Card>>& loaded,
              std::ostream& out, std::ostream& err, console::FileSystem& fs, const std::tm& now) {
  // Nothing could be loaded, so there is no report to print.
  if (!loaded) {
    err << "kestrane: due: " << loaded.error().what << "\n";
    return 2;
  }
  err << loaded->skipped;
  // Remembered for the exit code: the report on the remaining PAKs is still printed, but it ends
  // with 2.
  const bool unreadable = !loaded->skipped.empty();
  const std::vector<std::string>& keys = loaded->paks;
  const std::vector<Card>& cards = loaded->cards;
  ReplayCounts counts;
  LoadOptions load;
  load.paks = &keys;
  Schedule schedule;
  SessionOptions o;
  try {
    // The options come first because the schedule is built with the parameters they take from the
    // log.
    o = OptionsFor(fs, a, &err, "due");
    schedule = LoadSchedule(o.logPath, o.parameters, &counts, load);
  } catch (const console::Failure& e) {
    err << "kestrane: due: " << ReviewLogName << ": " << console::FailureText(e.number);
    if (!e.detail.empty()) err << " (" << e.detail << ")";
    err << "\n";
    return 2;
  }
  if (counts.damaged)
    err << "kestrane: due: " << ReviewLogName << ": skipped " << counts.damaged << " damaged "
        << (counts.damaged == 1 ? "line" : "lines") << "\n";
  const long today = DayNumber(now);
  std::map<std::string, DueRow> rows;
  // Makes a row for each PAK loaded, so that one without cards is still listed, with zeros.
  for (const auto& k : keys) rows[k];
  std::optional<long> nextDue;
  // Decided at compile time, because PassageRows takes only StudyCards and would not compile for
  // keys.
  if constexpr (std::is_same_v<Card, StudyCard>) {
    nextDue = PassageRows(cards, schedule, today, o.newLimit, a.perDay, rows);
  } else {
    // The plan speaks in positions: `due` and `fresh` index into `cards`, and `states[i]` belongs
    // to `cards[i]`. `cards` must therefore stay in the order it was planned in.
    DayPlanIndex plan = PlanDayIndex(cards, schedule, today, o.newLimit);
    const std::vector<const CardState*>& states = plan.states;
    nextDue = plan.nextDue;
    for (std::size_t i : plan.due) ++rows[cards[i].pak].due;
    for (std::size_t i : plan.fresh) ++rows[cards[i].pak].newToday;
    DueRow* r = nullptr;
    const std::string* rowPak = nullptr;
    for (std::size_t i = 0; i < cards.size(); ++i) {
      const Card& c = cards[i];
      // The row is looked up only when the PAK changes, which spares a map search per card. The
      // pointer stays good because a std::map doesn't move its elements when others are added.
      if (!rowPak || *rowPak != c.pak) {  // a PAK's cards come together
        r = &rows[c.pak];
        rowPak = &c.pak;
      }
      const CardState* s = states[i];
      if (!s)
        ++r->fresh;
      else if (s->dueDay > today && (!r->next || s->dueDay < *r->next))
        r->next = s->dueDay;
    }
  }
  std::size_t width = 8;
  for (const auto& k : keys) width = std::max(width, k.size());
  out << std::left << std::setw(static_cast<int>(width)) << "PAK"
      << "  DUE NOW  NEW (TODAY)  NEXT DUE\n";
  std::size_t allDue = 0, allNew = 0;
  for (const auto& k : keys) {
    const DueRow& r = rows[k];
    // A PAK named twice is reported once.
    if (std::count(keys.begin(), keys.end(), k) > 1 &&
        &k != &*std::find(keys.begin(), keys.end(), k))
      continue;
    // Added after the test for repeated names, so a repeated PAK doesn't count twice in the
    // totals.
    allDue += r.due;
    allNew += r.newToday;
    std::string fresh = std::to_string(r.fresh) + " (" + std::to_string(r.newToday) + ")";
    out << std::left << std::setw(static_cast<int>(width)) << k << "  " << std::right
        << std::setw(7) << r.due << "  " << std::left << std::setw(11) << fresh << "  "
        << (r.next ? DayText(*r.next) : std::string("-")) << "\n";
  }
  // 1 lets a script tell an idle day from one with work, but a PAK left out takes precedence with
  // 2, as it might have held due cards.
  if (allDue + allNew == 0) {
    out << "Nothing to study today";
    // Without any card waiting for a later day the sentence simply ends.
    if (nextDue) out << "; next due " << DayText(*nextDue);
    out << ".\n";
    return unreadable ? 2 : 1;
  }
  out << allDue << (allDue == 1 ? " card" : " cards") << " due and " << allNew
      << " new to study today.\n";
  return unreadable ? 2 : 0;
}

}  // namespace

int Due(const console::Args& args, std::ostream& out, std::ostream& err, console::FileSystem& fs,
        const std::tm& now) {
  console::Expected<StudyArgs> given = StudyArgsOf(args);
  // Well formed but meant for another command, so it is turned into a usage problem and leaves by
  // the same path as the rest.
  if (given && given->cram) given = console::UsageProblem("--cram is for study");
  if (!given) {
    err << "kestrane: due: " << given.error().what << "\n" << DueUsageTail();
    return 2;
  }
  const StudyArgs& a = *given;
  // A passage needs the text, to find its long verses; otherwise the
  // cards' keys are enough.
  if (a.passage) return DueReport(a, LoadStudyCards(fs, a.paks, "due"), out, err, fs, now);
  return DueReport(a, LoadCardKeys(fs, a.paks, "due"), out, err, fs, now);
}

}  // namespace kestrane::study
