/*
 * Turns rows of card progress into a count of verses per chapter and state, and draws that as
 * terminal text, CSV or an SVG picture. BuildMap first settles one state for each verse, then adds
 * the verses up by chapter; the three writers just read the finished map. MapCommand runs that
 * path and picks the writer, while CheckMapArgs, ColourWanted and Today supply its checks and
 * inputs. ByLineCards can rewrite the rows beforehand for verses graded line by line. The numeric
 * order of VerseState is shared by all of it: it indexes the counts and the tables of letters and
 * colours, and it ranks the states.
 */
#include "cli/progress_map.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "cli/command_kit.hpp"
#include "cli/standard_streams.hpp"
#include "pak/pak.hpp"
#include "recall/weak_words.hpp"
#include "study/passage.hpp"
#include "study/review_log.hpp"

namespace kestrane::cli {

namespace {

// Shared by the text chart and the picture. Psalms, with 150 chapters, takes three rows, starting
// at 1, 61 and 121.
constexpr std::size_t kCellsPerLine = 60;  // a row of the chart, then the next
constexpr std::size_t kNameWidth = 9;      // "1 Thess" and a blank or two

std::size_t Index(VerseState s) {
  return static_cast<std::size_t>(s);
}

// A due day of today or earlier overrides how well the card is known. A card without a due day
// falls through to its progress.
VerseState StateOf(const ProgressRow& r, long today) {
  if (r.dueDay && *r.dueDay <= today) return VerseState::Due;
  switch (r.state) {
    case CardProgress::New:
      return VerseState::New;
    case CardProgress::Learning:
      return VerseState::Learning;
    case CardProgress::Known:
      return VerseState::Known;
    case CardProgress::Memorised:
      return VerseState::Memorised;
  }
  return VerseState::New;
}

// Of two cards of one verse: due today wins, else the further state.
VerseState Combined(VerseState a, VerseState b) {
  if (a == VerseState::Due || b == VerseState::Due) return VerseState::Due;
  // Relies on the enum running from New up to Memorised: Learning and Known give Known.
  return std::max(a, b);
}

// The chart's letters, and the terminal's colours (SGR) and the picture's.
constexpr std::array<char, VerseStates> kLetters{'n', 'l', 'k', 'm', 'd'};
// The letters, SGR codes and fills stand in the order of VerseState and are read through Index, so
// a change to the enum must be made in all three tables.
constexpr std::array<const char*, VerseStates> kSgr{"37", "93", "92", "32", "91"};
constexpr std::array<const char*, VerseStates> kFill{"#AAAAAA", "#FFFF55", "#55FF55", "#00AA00",
                                                     "#FF5555"};

// Without colour, the letter gives the state and its case tells whether the whole chapter is on
// cards. With colour, the state moves to the colour and the shade gives the coverage.
std::string Cell(const ChapterCell& c, bool colour) {
  int on = c.OnCards();
  if (!colour) {
    if (on == 0) return ".";
    char letter = kLetters[Index(c.Main())];
    return std::string(1, on >= c.verses ? static_cast<char>(letter - 'a' + 'A') : letter);
  }
  if (on == 0) return "\x1b[90m\xC2\xB7\x1b[0m";              // a grey middle dot
  // Doubling avoids rounding an odd half: of 31 verses, 16 on cards give 32 and the medium shade,
  // 15 give 30 and the light one.
  const char* shade = on >= c.verses       ? "\xE2\x96\x88"   // full block
                      : 2 * on >= c.verses ? "\xE2\x96\x92"   // medium shade
                                           : "\xE2\x96\x91";  // light shade
  return std::string("\x1b[") + kSgr[Index(c.Main())] + "m" + shade + "\x1b[0m";
}

// Never cuts: a text already at the width or beyond it comes back unchanged, with no blank added.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// "1" over the first chapter of a line, then every tenth.
std::string Ruler() {
  std::string line(kNameWidth + kCellsPerLine, ' ');
  line.replace(kNameWidth, 1, "1");
  // The first digit stands over the chapter's own cell, so "10" begins above the tenth. At 60 just
  // one column is left; replace takes that one and the line grows by a character.
  for (std::size_t c = 10; c <= kCellsPerLine; c += 10) {
    std::string n = std::to_string(c);
    line.replace(kNameWidth + c - 1, n.size(), n);
  }
  line.erase(line.find_last_not_of(' ') + 1);
  return line + '\n';
}

std::array<int, VerseStates> Totals(const BibleMap& map) {
  std::array<int, VerseStates> t{};
  for (const auto& b : map.books)
    for (const auto& c : b.chapters)
      for (std::size_t s = 0; s < VerseStates; ++s) t[s] += c.counts[s];
  return t;
}

// The first line must stand by itself, because MapSvg cuts the text at the first newline to make
// its heading. The line about cards off the map follows only when there are some.
std::string Summary(const BibleMap& map) {
  std::size_t chapters = 0;
  int verses = 0;
  for (const auto& b : map.books)
    for (const auto& c : b.chapters) {
      // Adds 1 for a chapter with at least one verse on a card, otherwise 0.
      chapters += c.OnCards() > 0;
      verses += c.OnCards();
    }
  auto t = Totals(map);
  std::string out = std::to_string(verses) + (verses == 1 ? " verse" : " verses") +
                    " on cards in " + std::to_string(chapters) +
                    (chapters == 1 ? " chapter" : " chapters") + ": ";
  for (std::size_t s = 0; s < VerseStates; ++s)
    out += (s ? ", " : "") + std::to_string(t[s]) + " " +
           std::string(VerseStateName(static_cast<VerseState>(s)));
  out += "\n";
  if (map.offMap)
    out += std::to_string(map.offMap) + (map.offMap == 1 ? " card names" : " cards name") +
           " no verse of the Bible and " + (map.offMap == 1 ? "is" : "are") + " not on the map\n";
  return out;
}

}  // namespace

// The views point at string literals, so they stay valid however long a caller keeps them. The
// summary, legends and picture titles all take their wording from here.
std::string_view VerseStateName(VerseState s) {
  switch (s) {
    case VerseState::New:
      return "new";
    case VerseState::Learning:
      return "learning";
    case VerseState::Known:
      return "known";
    case VerseState::Memorised:
      return "memorised";
    case VerseState::Due:
      return "due today";
  }
  return "";
}

// BuildMap counts a verse under one state only, so the sum is the number of different verses on
// cards, not the number of cards.
int ChapterCell::OnCards() const {
  int n = 0;
  for (int c : counts) n += c;
  return n;
}

// Due wins a tie but not a minority: 2 due and 2 new give Due, 3 due and 5 known give Known. A
// chapter with no cards comes out as New, which is why Cell tests OnCards first.
VerseState ChapterCell::Main() const {
  if (counts[Index(VerseState::Due)] > 0 &&
      counts[Index(VerseState::Due)] == *std::max_element(counts.begin(), counts.end()))
    return VerseState::Due;
  std::size_t best = 0;
  for (std::size_t s = 1; s < Index(VerseState::Due); ++s)
    if (counts[s] > counts[best]) best = s;
  return static_cast<VerseState>(best);
}

// True as soon as one verse without a due day of its own has a line card in the schedule. Line
// numbers are tried up to pak::LineCount, whether or not the verse has that many.
bool LearntByLines(const std::vector<ProgressRow>& rows, const study::Schedule& schedule) {
  for (const ProgressRow& r : rows) {
    if (r.way != study::Way::ReferenceToVerse || r.dueDay) continue;
    for (int n = 1; n <= pak::LineCount; ++n)
      if (schedule.Find(r.pak, study::LineCardReference(r.reference, n), r.way)) return true;
  }
  return false;
}

// Gives a verse never graded whole the state and due day of its line cards. The rows are a copy,
// changed in place, so their number and order stay as they came.
std::vector<ProgressRow> ByLineCards(std::vector<ProgressRow> rows,
                                     const std::vector<study::StudyCard>& cards,
                                     const study::Schedule& schedule) {
  struct ByLines {
    // Starts at the top so that the first line's state replaces it in the minimum below.
    CardProgress state = CardProgress::Memorised;
    std::optional<long> dueDay;  // the earliest of the graded lines
  };
  std::map<std::pair<std::string, std::string>, ByLines> verses;
  for (const ProgressRow& line : ProgressRows(recall::LineCards(cards), schedule)) {
    // The dereference counts on these references naming a line, which holds because the rows are
    // made from recall::LineCards.
    ByLines& v = verses[{line.pak, std::string(*study::LineCardVerse(line.reference))}];
    // The weakest line decides, but never below Learning: lines at Known, New and Memorised make
    // the verse Learning. An ungraded line thus holds the verse back without making it look
    // untouched.
    v.state = std::min(v.state, std::max(line.state, CardProgress::Learning));
    // The first due day found is compared with itself, later ones with the earliest so far: 10,
    // none, 7 gives 7.
    if (line.dueDay) v.dueDay = std::min(line.dueDay.value(), v.dueDay.value_or(*line.dueDay));
  }
  for (ProgressRow& r : rows) {
    // A grade for the whole verse takes precedence over its lines, and other ways of study are
    // left alone.
    if (r.way != study::Way::ReferenceToVerse || r.dueDay) continue;
    auto v = verses.find({r.pak, r.reference});
    if (v == verses.end() || !v->second.dueDay) continue;  // no line graded either
    r.state = v->second.state;
    r.dueDay = v->second.dueDay;
  }
  return rows;
}

BibleMap BuildMap(const std::vector<ProgressRow>& rows, long today, bool allBooks,
                  const text::Engine& engine) {
  BibleMap map;
  std::vector<text::BibleBook> books = engine.bibleBooks();
  // Every verse on a card, with the state of its cards together.
  std::map<std::tuple<int, int, int>, VerseState> verses;
  // Remembers the spans of a reference, so rows that repeat it, for another way or PAK, do not
  // have it read again.
  std::unordered_map<std::string, std::vector<text::ChapterSpan>> spansOf;
  std::set<std::pair<std::string, std::string>> offMap;
  for (const ProgressRow& r : rows) {
    auto [at, fresh] = spansOf.try_emplace(r.reference);
    if (fresh) at->second = engine.referenceSpans(r.reference);
    if (at->second.empty()) {
      // A set of PAK and reference, so a card that has several rows is counted once.
      offMap.insert({r.pak, r.reference});
      continue;
    }
    VerseState s = StateOf(r, today);
    for (const auto& span : at->second)
      for (int v = span.firstVerse; v <= span.lastVerse; ++v) {
        auto [slot, made] = verses.try_emplace({span.book, span.chapter, v}, s);
        if (!made) slot->second = Combined(slot->second, s);
      }
  }
  map.offMap = static_cast<int>(offMap.size());
  std::set<int> withCards;
  for (const auto& [where, s] : verses) withCards.insert(std::get<0>(where));
  for (std::size_t b = 0; b < books.size(); ++b) {
    // The book numbers in the spans are positions in this list, so b can be looked up among them
    // directly.
    if (!allBooks && !withCards.count(static_cast<int>(b))) continue;
    BookRow row;
    row.name = books[b].name;
    // Chapters without cards get a cell too, with zero counts, so that a chapter's place in the
    // row remains its number less one.
    for (int verseCount : books[b].chapterVerses) row.chapters.push_back({verseCount, {}});
    map.books.push_back(std::move(row));
  }
  for (const auto& [where, s] : verses) {
    auto [book, chapter, verse] = where;
    const std::string& name = books[static_cast<std::size_t>(book)].name;
    // Matched by name, because leaving out books without cards shifts the rows away from the
    // engine's numbering. A chapter outside the book's range is passed over rather than written
    // beyond the vector.
    for (auto& row : map.books)
      if (row.name == name && chapter >= 1 && chapter <= static_cast<int>(row.chapters.size()))
        ++row.chapters[static_cast<std::size_t>(chapter - 1)].counts[Index(s)];
  }
  return map;
}

std::string MapText(const BibleMap& map, bool colour) {
  std::string out = Summary(map);
  // Reached when no verse is on a card and the books without cards were not asked for.
  if (map.books.empty()) return out + "No card names a verse of the Bible yet.\n";
  out += "\n" + Ruler();
  for (const auto& b : map.books) {
    for (std::size_t from = 0; from < b.chapters.size(); from += kCellsPerLine) {
      std::string label = from == 0 ? b.name : std::to_string(from + 1);
      // The book's name starts its first line. Later lines carry the number of their first
      // chapter, set to the right: "61" gets six blanks before it and one after, nine columns in
      // all.
      out += from == 0 ? Padded(label, kNameWidth)
                       : std::string(kNameWidth - 1 - label.size(), ' ') + label + " ";
      for (std::size_t c = from; c < std::min(b.chapters.size(), from + kCellsPerLine); ++c)
        out += Cell(b.chapters[c], colour);
      out += '\n';
    }
  }
  out += "\nA cell a chapter, in the state most of its verses on cards are in:\n";
  if (colour) {
    for (std::size_t s = 0; s < VerseStates; ++s)
      out += std::string(s ? "  " : "") + "\x1b[" + kSgr[s] + "m\xE2\x96\x88\x1b[0m " +
             std::string(VerseStateName(static_cast<VerseState>(s)));
    out +=
        "\n\xE2\x96\x88 every verse of the chapter on a card, \xE2\x96\x92 half or more, "
        "\xE2\x96\x91 fewer, \xC2\xB7 none\n";
  } else {
    for (std::size_t s = 0; s < VerseStates; ++s)
      out += std::string(s ? ", " : "") + kLetters[s] + " " +
             std::string(VerseStateName(static_cast<VerseState>(s)));
    out +=
        "; . no verse on a card;\na capital letter when every verse of the chapter is on a card\n";
  }
  return out;
}

// Chapters without cards are listed too. The last five columns come straight from the counts, so
// the header has to follow the order of VerseState.
std::string MapCsv(const BibleMap& map) {
  std::string out = "book,chapter,verses,on_cards,new,learning,known,memorised,due_today\n";
  for (const auto& b : map.books)
    for (std::size_t c = 0; c < b.chapters.size(); ++c) {
      const ChapterCell& cell = b.chapters[c];
      out += b.name + "," + std::to_string(c + 1) + "," + std::to_string(cell.verses) + "," +
             std::to_string(cell.OnCards());
      for (int n : cell.counts) out += "," + std::to_string(n);
      out += "\n";
    }
  return out;
}

std::string MapSvg(const BibleMap& map) {
  constexpr int cell = 12, gap = 2, left = 60, top = 36, step = cell + gap;
  std::size_t lines = 0;
  for (const auto& b : map.books)
    lines += std::max<std::size_t>(1, (b.chapters.size() + kCellsPerLine - 1) / kCellsPerLine);
  // Sixty cells of 14 units, with 60 to the left for names and 10 to the right, make 910.
  const int width = left + static_cast<int>(kCellsPerLine) * step + 10;
  const int height = top + static_cast<int>(lines) * step + 40;
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
      std::to_string(width) + " " + std::to_string(height) +
      "\" font-family=\"sans-serif\" font-size=\"10\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
  std::string summary = Summary(map);
  summary = summary.substr(0, summary.find('\n'));
  out += "<text x=\"4\" y=\"14\">" + summary + "</text>\n";
  int y = top;
  for (const auto& b : map.books) {
    out += "<text x=\"4\" y=\"" + std::to_string(y + cell - 2) + "\">" + b.name + "</text>\n";
    for (std::size_t c = 0; c < b.chapters.size(); ++c) {
      // Moves down before the 61st, 121st and further such chapters. Chapter index 0 is excepted,
      // as it stays beside the book's name.
      if (c && c % kCellsPerLine == 0) y += step;
      const ChapterCell& ch = b.chapters[c];
      int x = left + static_cast<int>(c % kCellsPerLine) * step;
      std::string title = b.name + " " + std::to_string(c + 1) + ": " +
                          std::to_string(ch.OnCards()) + " of " + std::to_string(ch.verses) +
                          " verses on cards";
      for (std::size_t s = 0; s < VerseStates; ++s)
        if (ch.counts[s])
          title += ", " + std::to_string(ch.counts[s]) + " " +
                   std::string(VerseStateName(static_cast<VerseState>(s)));
      // The title inside the group is what a browser shows when pointing at the cell. The pale
      // square lies under the stripes and stays visible for the verses not on cards.
      out += "<g class=\"chapter\" data-book=\"" + b.name + "\" data-chapter=\"" +
             std::to_string(c + 1) + "\"><title>" + title + "</title><rect x=\"" +
             std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
             std::to_string(cell) + "\" height=\"" + std::to_string(cell) +
             "\" fill=\"#EEEEEE\" stroke=\"#CCCCCC\"/>";
      // The states as stripes from the bottom, each as tall as its share.
      double bottom = y + cell;
      for (std::size_t s = 0; s < VerseStates; ++s) {
        // Skips empty stripes and keeps a chapter of no verses from dividing by zero.
        if (!ch.counts[s] || ch.verses <= 0) continue;
        // With 6 of 24 verses in a state, the stripe is 12 * 6 / 24 = 3 units tall. SVG's y grows
        // downwards, so each stripe starts at bottom less its height, and bottom then moves up for
        // the next.
        double h = static_cast<double>(cell) * ch.counts[s] / ch.verses;
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%d\" y=\"%.2f\" width=\"%d\" height=\"%.2f\" fill=\"%s\"/>", x,
                      bottom - h, cell, h, kFill[s]);
        out += buf;
        bottom -= h;
      }
      out += "</g>\n";
    }
    y += step;
  }
  // The legend, 10 units below the last row and 12 tall, fits in the 40 kept for it in the height.
  y += 10;
  int x = 4;
  for (std::size_t s = 0; s < VerseStates; ++s) {
    out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
           std::to_string(cell) + "\" height=\"" + std::to_string(cell) + "\" fill=\"" + kFill[s] +
           "\"/><text x=\"" + std::to_string(x + cell + 4) + "\" y=\"" +
           std::to_string(y + cell - 2) + "\">" +
           std::string(VerseStateName(static_cast<VerseState>(s))) + "</text>\n";
    x += 90;
  }
  out += "</svg>\n";
  return out;
}

// A problem the caller has already found is reported first. The checks on combinations after --all
// apply only to a map.
console::Expected<void> CheckMapArgs(const MapArgs& m, const std::string& bad, bool csv,
                                     bool chart) {
  if (!bad.empty()) return console::UsageProblem(bad);
  if (m.all && !m.map) return console::UsageProblem("--all is for --map");
  if (!m.map) return {};
  if (chart) return console::UsageProblem("--map and --chart cannot be used together");
  if (csv && !m.svg.empty())
    return console::UsageProblem("--csv and --svg cannot be used together");
  // The last part of the path is compared, so a directory in front does not get round the
  // patterns.
  std::string name = internal::BaseName(m.svg);
  for (const char* ours : {"*.PAK", ReviewLogName, ScoreLogName})
    if (!m.svg.empty() && console::MatchesPattern(ours, name))
      return console::UsageProblem("--svg " + m.svg +
                                   ": will not write over the program's own files");
  return {};
}

// The stream itself is compared as well, so output gathered in some other stream gets no escape
// codes even when standard output is a terminal. NO_COLOR counts when it is set at all, even to
// nothing, and a missing TERM means no colour.
bool ColourWanted(const std::ostream& out) {
  const char* term = std::getenv("TERM");
  return &out == &StandardOutput() && ::isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR") && term &&
         std::string_view(term) != "dumb";
}

// The day by the local calendar, not UTC, so cards fall due at local midnight.
long Today() {
  std::time_t t = std::time(nullptr);
  std::tm now{};
  localtime_r(&t, &now);
  return study::DayNumber(now);
}

int MapCommand(const MapArgs& m, bool csv, bool colour, const std::vector<ProgressRow>& rows,
               long today, std::ostream& out, std::ostream& err) {
  auto loaded = text::Load();
  if (!loaded) {
    err << "kestrane: progress: " << loaded.error().what << "\n";
    return 1;
  }
  const text::Engine* engine = *loaded;
  BibleMap map = BuildMap(rows, today, m.all, *engine);
  if (m.svg.empty()) {
    out << (csv ? MapCsv(map) : MapText(map, colour));
    return 0;
  }
  // Opening empties an existing file at once, so a later failure does not leave the old picture in
  // place.
  std::ofstream file(m.svg, std::ios::binary | std::ios::trunc);
  if (file) file << MapSvg(map);
  // Forces the buffered bytes out before success is reported, so a full disk shows up in the test
  // below. That one test covers opening, writing and flushing.
  if (file) file.flush();
  if (!file) {
    err << "kestrane: progress: " << m.svg << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  out << "Wrote the map of " << map.books.size() << (map.books.size() == 1 ? " book" : " books")
      << " to " << m.svg << ".\n";
  return 0;
}

}  // namespace kestrane::cli
