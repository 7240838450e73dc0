// kestrane progress --map: the books of the Bible in canonical order, a
// cell per chapter, coloured by what its verses are on the cards: new,
// learning, known, memorised or due today. The cards' references are read
// through the Bible library's book names, so "Ps 23", "PSALM 23:1" and
// "Psalms 23:1" (of any PAK) are one chapter. Pure, but for MapCommand.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "base/problem.hpp"
#include "cli/progress_text.hpp"
#include "storage/files.hpp"
#include "text/engine.hpp"

namespace kestrane::cli {

// What a verse is, as its cards stand: the furthest of its cards, or due
// today when any of its graded cards is due today or earlier.
enum class VerseState { New, Learning, Known, Memorised, Due };
inline constexpr std::size_t VerseStates = 5;
std::string_view VerseStateName(VerseState s);  // "new" ... "due today"

struct ChapterCell {
  int verses = 0;                         // the chapter's verses
  std::array<int, VerseStates> counts{};  // verses on cards, by state
  int OnCards() const;
  // The state most of its verses on cards are in (due today first, then
  // the less advanced of a tie); only when OnCards().
  VerseState Main() const;
};
struct BookRow {
  std::string name;  // "Ps"
  std::vector<ChapterCell> chapters;
};
struct BibleMap {
  std::vector<BookRow> books;  // canonical order
  int offMap = 0;              // cards whose reference names no verse
};

// Whether a verse of `rows` whose own card was never graded has a graded
// line card: only then does the map need the cards' text (ByLineCards).
bool LearntByLines(const std::vector<ProgressRow>& rows, const study::Schedule& schedule);

// `rows` (ProgressRows of `cards`, read with their text) as the map counts them: a long verse
// whose own card was never graded, learnt line by line as a passage, counts
// by its line cards: the least advanced of them, but learning once any is
// graded; due today when a graded one is due.
std::vector<ProgressRow> ByLineCards(std::vector<ProgressRow> rows,
                                     const std::vector<study::StudyCard>& cards,
                                     const study::Schedule& schedule);

// The map of `rows` (ProgressRows of the cards, through ByLineCards), every
// book when `allBooks`, else the books with a card; `today` decides what is
// due.
BibleMap BuildMap(const std::vector<ProgressRow>& rows, long today, bool allBooks,
                  const text::Engine& engine);

// The terminal chart with its legend; `colour` draws each cell in its
// state's colour (a shade for how much of the chapter is on cards), else a
// letter a state.
std::string MapText(const BibleMap& map, bool colour);
// A row a chapter: book,chapter,verses,on_cards,new,learning,known,memorised,due_today.
std::string MapCsv(const BibleMap& map);
// A picture: a square a chapter, its verses' states as stripes across it.
std::string MapSvg(const BibleMap& map);

// The options of progress --map: --map, --all, --svg FILE.
struct MapArgs {
  bool map = false, all = false;
  std::string svg;
};

// What is wrong with the map's options beside the others, if anything:
// `bad` (said first when not empty) is what reading them found.
console::Expected<void> CheckMapArgs(const MapArgs& m, const std::string& bad, bool csv,
                                     bool chart);
// Colour for the chart: `out` is standard output on a terminal, NO_COLOR unset
// and TERM not "dumb".
bool ColourWanted(const std::ostream& out);
// Today's DayNumber, by the local clock.
long Today();

// The map of the cards: to `out` as a chart (in colour when `colour`) or
// CSV, or to the SVG file named. 0 done, 1 the module or the file failed.
int MapCommand(const MapArgs& m, bool csv, bool colour, const std::vector<ProgressRow>& rows,
               long today, std::ostream& out, std::ostream& err);

}  // namespace kestrane::cli
