#include "cli/progress_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "base/rounding.hpp"
#include "cli/command_kit.hpp"
#include "cli/optimize_command.hpp"
#include "cli/progress_map.hpp"
#include "cli/progress_words.hpp"
#include "cli/score_text.hpp"
#include "storage/delimited.hpp"
#include "study/commands.hpp"
#include "study/history.hpp"
#include "study/snapshot.hpp"

namespace kestrane::cli {

namespace {

// "YYYY-MM-DD" (written by hand: a table has a line of it per card).
std::string IsoDay(long day) {
  std::tm t = study::DateOfDay(day);
  const int year = (t.tm_year + 1900) % 10000;
  std::string out = "0000-00-00";
  auto put = [&](std::size_t at, int v, int width) {
    for (int i = width - 1; i >= 0; --i, v /= 10)
      out[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
  };
  if (year < 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, t.tm_mon + 1, t.tm_mday);
    return buf;
  }
  put(0, year, 4);
  put(5, t.tm_mon + 1, 2);
  put(8, t.tm_mday, 2);
  return out;
}

std::size_t Columns(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

int WayIndex(study::Way w) {
  return w == study::Way::ReferenceToVerse ? 0 : 1;
}

// "12-01" under the column of its day, every ten days.
std::string DateLabels(long first, std::size_t days) {
  std::string line(6, ' ');  // under the scale and the axis corner
  for (std::size_t i = 0; i < days; i += 10) {
    line.resize(6 + i, ' ');
    line += IsoDay(first + static_cast<long>(i)).substr(5);
  }
  return line + '\n';
}

}  // namespace

std::string_view ProgressName(CardProgress p) {
  switch (p) {
    case CardProgress::New:
      return "new";
    case CardProgress::Learning:
      return "learning";
    case CardProgress::Known:
      return "known";
    case CardProgress::Memorised:
      return "memorised";
  }
  return "";
}

namespace {

template <class Card>
std::vector<ProgressRow> RowsOf(const Card* cards, std::size_t count,
                                const study::Schedule& schedule) {
  // The cards come one way after the other; a verse's two ways go together,
  // verses in the order of their first card: each card's verse numbered,
  // then the cards ordered by (verse, way), each row made once in place.
  std::unordered_map<study::VerseView, std::size_t, study::VerseViewHash> number;
  number.reserve(count);
  struct Place {
    std::size_t verse;
    int way;
    std::size_t card;
  };
  std::vector<Place> order;
  order.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& c = cards[i];
    auto at = number.try_emplace(study::VerseView(c.pak, c.reference), number.size()).first;
    order.push_back({at->second, WayIndex(c.way), i});
  }
  // Each (verse, way) has a slot of its own, filled in the order of the
  // cards; a card that finds its slot taken (the same card given twice)
  // leaves the order to a sort.
  constexpr std::size_t none = ~std::size_t{0};
  std::vector<std::size_t> slots(2 * number.size(), none);
  bool once = true;
  for (std::size_t k = 0; k < order.size() && once; ++k) {
    std::size_t& slot = slots[2 * order[k].verse + static_cast<std::size_t>(order[k].way)];
    once = slot == none;
    slot = k;
  }
  if (once) {
    // order[k] is card k's place: the slots give the places in order.
    std::size_t n = 0;
    for (std::size_t slot = 0; slot < slots.size(); ++slot)
      if (slots[slot] != none) order[n++] = {slot / 2, static_cast<int>(slot % 2), slots[slot]};
  } else {
    std::stable_sort(order.begin(), order.end(), [](const Place& a, const Place& b) {
      return a.verse != b.verse ? a.verse < b.verse : a.way < b.way;
    });
  }
  std::vector<ProgressRow> rows;
  rows.reserve(count);
  // A verse's ways come together: its states are looked up once.
  std::array<const study::CardState*, 2> ways{};
  for (std::size_t k = 0; k < order.size(); ++k) {
    const auto& c = cards[order[k].card];
    ProgressRow& r = rows.emplace_back();
    r.pak = c.pak;
    r.reference = c.reference;
    r.way = c.way;
    if (k == 0 || order[k].verse != order[k - 1].verse)
      ways = schedule.FindWays(c.pak, c.reference);
    if (const study::CardState* s = ways[static_cast<std::size_t>(order[k].way)]) {
      r.interval = static_cast<int>(s->dueDay - s->lastDay);
      r.dueDay = s->dueDay;
      r.reviews = s->reviews;
      r.lapses = s->lapses;
      r.leech = s->lapses >= LeechLapses;
      r.state = r.interval > MemorisedAfterDays ? CardProgress::Memorised
                : r.interval >= KnownFromDays   ? CardProgress::Known
                                                : CardProgress::Learning;
    }
  }
  return rows;
}

}  // namespace

std::vector<ProgressRow> ProgressRows(const std::vector<study::StudyCard>& cards,
                                      const study::Schedule& schedule) {
  return RowsOf(cards.data(), cards.size(), schedule);
}

std::vector<ProgressRow> ProgressRows(const std::vector<pak::CardKey>& cards,
                                      const study::Schedule& schedule) {
  return RowsOf(cards.data(), cards.size(), schedule);
}

namespace {

// The table of `rows` into `out`, PAK by PAK, `done(out)` after each PAK
// (which may take what `out` holds and empty it); `more`: the rows follow
// other PAKs' (a blank line before the first).
template <class Done>
void TableInto(const std::vector<ProgressRow>& rows, std::string& out, Done done,
               bool more = false) {
  // Each day's date made once: the rows share a few hundred days.
  std::unordered_map<long, std::string> dates;
  auto dayOf = [&](long day) -> std::string_view {
    auto [at, made] = dates.try_emplace(day);
    if (made) at->second = IsoDay(day);
    return at->second;
  };
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t end = i;
    while (end < rows.size() && rows[end].pak == rows[i].pak) ++end;
    std::array<std::size_t, 4> states{};
    std::size_t leeches = 0, reviews = 0;
    // A verse's ways come together: its verses are the runs of a reference.
    std::size_t distinct = 0;
    for (std::size_t k = i; k < end; ++k) {
      ++states[static_cast<std::size_t>(rows[k].state)];
      leeches += rows[k].leech;
      reviews += static_cast<std::size_t>(rows[k].reviews);
      distinct += k == i || rows[k].reference != rows[k - 1].reference;
    }
    if (i || more) out += '\n';
    out += rows[i].pak + ": " + Plural(distinct, "verse", "verses") + ", " +
           Plural(end - i, "card", "cards") + " in both ways: " + std::to_string(states[0]) +
           " new, " + std::to_string(states[1]) + " learning, " + std::to_string(states[2]) +
           " known, " + std::to_string(states[3]) + " memorised; " +
           Plural(leeches, "leech", "leeches") + ", " + Plural(reviews, "review", "reviews") + "\n";
    out += "REFERENCE        WAY   STATE      INTERVAL  NEXT DUE    REVIEWS  LAPSES\n";
    // Each row written straight into room made in `out` for it (the
    // reference and at most 160 bytes more), a row being one of many.
    char* at = nullptr;
    auto put = [&](std::string_view text) {
      std::memcpy(at, text.data(), text.size());
      at += text.size();
    };
    auto blanks = [&](std::size_t n) {
      std::memset(at, ' ', n);
      at += n;
    };
    auto padded = [&](std::string_view text, std::size_t width) {
      put(text);
      const std::size_t n = Columns(text);
      if (n < width) blanks(width - n);
    };
    auto right = [&](std::string_view text, std::size_t width) {
      if (text.size() < width) blanks(width - text.size());
      put(text);
    };
    char number[32];
    auto digits = [&](long n) {
      const char* last = std::to_chars(number, number + sizeof number, n).ptr;
      return std::string_view(number, static_cast<std::size_t>(last - number));
    };
    for (std::size_t k = i; k < end; ++k) {
      const ProgressRow& r = rows[k];
      const std::size_t used = out.size();
      out.resize(used + r.reference.size() + 160);
      at = out.data() + used;
      padded(r.reference, 15);
      put("  ");
      put(study::WayText(r.way));
      put("  ");
      padded(ProgressName(r.state), 9);
      put("  ");
      if (r.dueDay) {
        std::string_view d = digits(r.interval);
        if (d.size() + 2 < 8) blanks(8 - d.size() - 2);
        put(d);
        put(" d");
      } else {
        right("-", 8);
      }
      put("  ");
      padded(r.dueDay ? dayOf(*r.dueDay) : std::string_view("-"), 10);
      put("  ");
      right(digits(r.reviews), 7);
      put("  ");
      right(digits(r.lapses), 6);
      if (r.leech) put("  leech");
      put("\n");
      out.resize(static_cast<std::size_t>(at - out.data()));
    }
    i = end;
    done(out);
  }
}

}  // namespace

std::string ProgressTable(const std::vector<ProgressRow>& rows) {
  std::string out;
  out.reserve(rows.size() * 80);
  TableInto(rows, out, [](std::string&) {});
  return out;
}

std::string ProgressCsv(const std::vector<ProgressRow>& rows) {
  std::string out = "pak,reference,way,state,interval,due,reviews,lapses,leech\n";
  for (const auto& r : rows)
    out += console::CsvField(r.pak) + "," + console::CsvField(r.reference) + "," +
           std::string(study::WayText(r.way)) + "," + std::string(ProgressName(r.state)) + "," +
           (r.dueDay ? std::to_string(r.interval) : "") + "," +
           (r.dueDay ? IsoDay(*r.dueDay) : "") + "," + std::to_string(r.reviews) + "," +
           std::to_string(r.lapses) + "," + (r.leech ? "yes" : "no") + "\n";
  return out;
}

ReviewHistory ReadHistory(const std::string& path, const std::set<std::string>& paks) {
  ReviewHistory h;
  std::set<std::string> seen;
  std::string key;
  study::history::ForEachMergedGrade(path, [&](std::string_view pak, std::string_view reference,
                                               const study::ReviewFields& fields) {
    const study::ReviewFields* f = &fields;
    if (!paks.count(std::string(pak))) return;
    key.assign(pak);
    key += '\n';
    key += reference;
    key += f->way == study::Way::ReferenceToVerse ? "\nR" : "\nV";
    DayReviews& d = h.days[f->day][static_cast<std::size_t>(WayIndex(f->way))];
    ++d.reviews;
    if (!seen.insert(key).second) {
      ++d.tested;
      d.recalled += f->grade != study::fsrs::Grade::Again;
    }
  });
  return h;
}

std::string ProgressChart(const ReviewHistory& history) {
  if (history.days.empty()) return "No reviews recorded yet.\n";
  long first = history.days.begin()->first, last = history.days.rbegin()->first;
  std::string out = "Reviews from " + IsoDay(first) + " to " + IsoDay(last);
  if (last - first + 1 > ChartWidth) {
    first = last - ChartWidth + 1;
    out += " (the latest " + std::to_string(ChartWidth) + " days shown)";
  }
  out += '\n';
  std::size_t days = static_cast<std::size_t>(last - first + 1);
  for (int way = 0; way < 2; ++way) {
    const char* name = way == 0 ? "R--V, reference to verse" : "V--R, verse to reference";
    std::vector<std::optional<double>> counts, retention;
    int most = 0, total = 0, tested = 0, recalled = 0;
    for (long day = first; day <= last; ++day) {
      auto it = history.days.find(day);
      DayReviews d = it == history.days.end() ? DayReviews{} : it->second[way];
      counts.push_back(d.reviews);
      retention.push_back(d.tested ? std::optional<double>(100.0 * d.recalled / d.tested)
                                   : std::nullopt);
      most = std::max(most, d.reviews);
      total += d.reviews;
      tested += d.tested;
      recalled += d.recalled;
    }
    // A full column is a multiple of 5, so every marked row is a whole number.
    int top = std::max(5, (most + 4) / 5 * 5);
    out += "\nReviews per day, " + std::string(name) + ": " + std::to_string(total) + "\n";
    out += ColumnChart(counts, top,
                       [top](double f) { return std::to_string(console::RoundToLong(f * top)); });
    out += DateLabels(first, days);
    out += "\nRetention, " + std::string(name) + ": ";
    out += tested
               ? std::to_string(console::RoundToLong(100.0 * recalled / tested)) + "% of " +
                     Plural(static_cast<std::size_t>(tested), "review", "reviews") + " recalled\n"
               : "nothing reviewed a second time yet\n";
    out += ColumnChart(retention, 100, [](double f) {
      return std::to_string(console::RoundToLong(f * 100)) + "%";
    });
    out += DateLabels(first, days);
  }
  return out;
}

int ProgressCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    console::FileSystem& fs) {
  if (std::find(args.begin(), args.end(), "--help") != args.end() ||
      std::find(args.begin(), args.end(), "-h") != args.end()) {
    out << internal::CommandHelp("progress");
    return 0;
  }
  auto parsed = console::ParseOptions(ProgressOptions, args);
  if (!parsed) {
    err << "kestrane: progress: " << parsed.error().what << "\n" << internal::UsageTail("progress");
    return 2;
  }
  return Progress(*parsed, out, err, fs);
}

int Progress(const console::Args& args, std::ostream& out, std::ostream& err,
             console::FileSystem& fs) {
  // --retention and the PAK names mean what they mean to study.
  const bool csv = args.Has("--csv"), chart = args.Has("--chart");
  const bool curve = args.Has("--retention-curve"), words = args.Has("--words");
  MapArgs map;
  map.map = args.Has("--map") || args.Has("--svg");
  map.all = args.Has("--all");
  std::string badMap;
  if (auto svg = args.Value("--svg")) {
    map.svg = *svg;
    if (svg->empty()) badMap = "--svg needs a file name";
  }
  // The options together, the first thing wrong said.
  auto together = [&](study::StudyArgs a) -> console::Expected<study::StudyArgs> {
    if (a.cram || a.newLimit != study::StudyArgs{}.newLimit)
      return console::UsageProblem("--cram and --new are for study");
    if (csv && chart) return console::UsageProblem("--csv and --chart cannot be used together");
    if (curve && chart)
      return console::UsageProblem("--retention-curve and --chart cannot be used together");
    if (auto mapped = CheckMapArgs(map, badMap, csv, chart); !mapped)
      return console::UsageProblem(mapped.error().what);
    if (curve && (map.map || words))
      return console::UsageProblem("--retention-curve cannot be used with --map or --words");
    if (words && (chart || map.map)) return console::UsageProblem("--words goes with --csv only");
    return a;
  };
  console::Expected<study::StudyArgs> given = study::StudyArgsOf(args).and_then(together);
  if (!given) {
    err << "kestrane: progress: " << given.error().what << "\n" << internal::UsageTail("progress");
    return 2;
  }
  const study::StudyArgs& a = *given;
  const std::vector<std::string>& names = a.paks;
  // The parameters the log records, as study uses them.
  const study::ParametersInUse inUse = study::ParametersOfLog(fs.PathOf(study::ReviewLogName));
  err << study::IgnoredNote("progress", inUse.ignored);
  study::fsrs::Parameters parameters;
  if (inUse.newest) parameters = inUse.newest->parameters;
  if (a.retentionGiven || !inUse.newest) parameters.retention = a.retention;
  if (words) {
    // The words need StudyCards; their text is not shown, but it tells
    // which verses are long, learnt by their lines: read with it only where
    // a line card was studied.
    auto slips = study::ReadSlips(fs.PathOf(study::ReviewLogName));
    auto loaded = study::LoadStudyCards(fs, names, "progress", AnyLineCard(slips));
    if (!loaded) {
      err << "kestrane: progress: " << loaded.error().what << "\n";
      return 1;
    }
    err << loaded->skipped;
    out << (csv ? WordsCsv(loaded->cards, slips) : WordsTable(loaded->cards, slips));
    return 0;
  }
  auto loaded = study::LoadCardKeys(fs, names, "progress");
  if (!loaded) {
    err << "kestrane: progress: " << loaded.error().what << "\n";
    return 1;
  }
  err << loaded->skipped;
  const bool unreadable = !loaded->skipped.empty();
  const std::vector<std::string>& keys = loaded->paks;
  const std::vector<pak::CardKey>& cards = loaded->cards;
  const std::string log = fs.PathOf(study::ReviewLogName);
  if (curve) {
    auto rows = RetentionCurve(
        study::optimize::CardsOfLog(log, std::set<std::string>(keys.begin(), keys.end())).cards,
        parameters.w);
    out << (csv ? RetentionCurveCsv(rows)
                : ParametersText(inUse, parameters.retention) + RetentionCurveChart(rows));
    return 0;
  }
  if (chart) {
    out << ProgressChart(ReadHistory(log, std::set<std::string>(keys.begin(), keys.end())));
    return 0;
  }
  study::ReplayCounts counts;
  study::LoadOptions load;
  load.paks = &keys;
  const study::Schedule schedule = study::LoadSchedule(log, parameters, &counts, load);
  if (counts.damaged)
    err << "kestrane: progress: " << study::ReviewLogName << ": skipped " << counts.damaged
        << " damaged " << (counts.damaged == 1 ? "line" : "lines") << "\n";
  if (map.map || csv) {
    auto rows = ProgressRows(cards, schedule);
    if (map.map && LearntByLines(rows, schedule)) {
      // The text tells which verses are long, learnt by their lines: read
      // again with it only where a line card was studied.
      if (auto texts = study::LoadStudyCards(fs, names, "progress"); texts && !texts->cards.empty())
        rows = ByLineCards(std::move(rows), texts->cards, schedule);
    }
    if (map.map) return MapCommand(map, csv, ColourWanted(out), rows, Today(), out, err);
    out << ProgressCsv(rows);
    return unreadable ? 1 : 0;
  }
  // The table a PAK at a time: a PAK's cards come together, and its rows
  // are made of them alone, so the rows of every card are never held.
  std::string lines;
  for (std::size_t i = 0; i < cards.size();) {
    std::size_t end = i;
    while (end < cards.size() && cards[end].pak == cards[i].pak) ++end;
    TableInto(
        RowsOf(cards.data() + i, end - i, schedule), lines,
        [&](std::string& some) {
          out << some;
          some.clear();
        },
        i > 0);
    i = end;
  }
  out << ParametersText(inUse, parameters.retention);
  return unreadable ? 1 : 0;
}

}  // namespace kestrane::cli
