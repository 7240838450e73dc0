#include "cli/card_text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/cp437.hpp"
#include "cli/card_header.hpp"
#include "cli/field_reader.hpp"
#include "pak/fit_card.hpp"
#include "pak/record.hpp"

namespace kestrane::cli {

using cards::FieldReader;
using cards::Settings;

namespace {

void TrimTrailingBlanks(std::string& s) {
  s = console::TrimEnd(std::move(s));
}

// ---- From text to code page 437 ----

const text::Engine& Engine() {
  auto engine = text::Load();
  if (!engine) throw std::runtime_error(engine.error().what);
  return **engine;
}

// ---- HTML in fields ----

// Length of a <br>, <br/> or <br /> at the start of s, or 0.
std::size_t LineBreakTag(std::string_view s) {
  static constexpr std::string_view tags[] = {"<br>", "<br/>", "<br />"};
  if (s.size() < 4 || s[0] != '<') return 0;
  for (std::string_view tag : tags)
    if (console::StartsWithNoCase(s, tag)) return tag.size();
  return 0;
}

// A plain field: only <br> means a line break; everything else is text.
// Copied a stretch at a time, up to the next '<' or CR.
// `out` is refilled (it keeps its room from card to card).
void PlainField(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  // The next '<' and the next CR, each found by memchr (find_first_of looks
  // each byte up in a set: slower), and looked for again only once passed.
  auto next = [&s](char c, std::size_t from) {
    const void* at = from < s.size() ? std::memchr(s.data() + from, c, s.size() - from) : nullptr;
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - s.data()) : s.size();
  };
  std::size_t tag = next('<', 0), cr = next('\r', 0);
  for (std::size_t i = 0; i < s.size();) {
    if (tag < i) tag = next('<', i);
    if (cr < i) cr = next('\r', i);
    const std::size_t stop = std::min(tag, cr);
    out.append(s.substr(i, stop - i));
    i = stop;
    if (i == s.size()) break;
    if (s[i] == '\r') {
      ++i;
    } else if (std::size_t n = LineBreakTag(s.substr(i))) {
      out += '\n';
      i += n;
    } else {
      out += s[i++];
    }
  }
}

// An HTML field, through the parser.
std::string HtmlField(std::string_view s) {
  return Engine().htmlToText(s);
}

// Entities only where HTML needs them, and for a quote that starts the
// field (it would be read as a quoted field).
std::string EscapeHtml(std::string_view s) {
  std::string out;
  if (s.starts_with("\"")) {
    out += "&quot;";
    s.remove_prefix(1);
  }
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool IsEmptyField(std::string_view field) {
  for (char c : field)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

// (A loop: find_first_not_of and find_first_of look each byte up in the
// set with a call of their own.)
bool IsBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\r'; });
}

// The first character that separates the fields of some files, or npos.
std::size_t FirstSeparator(std::string_view text) {
  auto at = std::find_if(text.begin(), text.end(),
                         [](char c) { return c == '\t' || c == ';' || c == ',' || c == '|'; });
  return at == text.end() ? std::string_view::npos : static_cast<std::size_t>(at - text.begin());
}

}  // namespace

struct CardReader::State {
  State(Source read, bool csv) : reader(std::move(read)), csvName(csv) {}
  FieldReader reader;
  bool csvName;
  Settings settings;
  bool cardSeen = false;
  bool bomChecked = false;
  int windows1252Line = 0;
  int headerRow = 0;
  // The first reference that holds a character that separates fields in
  // other files (a ';' file read as comma-separated, say).
  int otherSeparatorLine = 0;
  char otherSeparator = 0;
  std::string otherSeparatorReference;
  std::vector<std::string> fields;  // the record being read
  std::string ref, body;            // its reference and verse as text
  const text::Engine* engine = nullptr;
  pak::CardFitter fitter;
  ImportedCard card{0, {}, {}, {}};  // the one handed out
};

CardReader::CardReader(Source read, bool csvName)
    : s_(std::make_unique<State>(std::move(read), csvName)) {}
CardReader::~CardReader() = default;

int CardReader::FirstWindows1252Line() const {
  return s_->windows1252Line;
}
char CardReader::Separator() const {
  return s_->settings.separator;
}
int CardReader::HeaderRow() const {
  return s_->headerRow;
}
std::optional<CardReader::OtherSeparator> CardReader::FirstOtherSeparator() const {
  if (!s_->otherSeparatorLine) return std::nullopt;
  return OtherSeparator{s_->otherSeparatorLine, s_->otherSeparator, s_->otherSeparatorReference};
}
std::string CardReader::SeparatorName(char separator) {
  return cards::SeparatorName(separator);
}

bool CardReader::Next(const ImportedCard*& card, std::optional<RefusedCard>& refused) {
  State& st = *s_;
  card = nullptr;
  refused.reset();
  FieldReader& reader = st.reader;
  Settings& settings = st.settings;
  while (!reader.AtEnd()) {
    std::string_view line = reader.PeekLine();  // until the reader moves
    if (!st.bomChecked) {
      st.bomChecked = true;
      if (line.starts_with("\xEF\xBB\xBF")) {
        reader.SkipBytes(3);
        continue;
      }
    }
    if (line.starts_with("#")) {
      if (!st.cardSeen) cards::ReadHeader(line, settings);
      reader.SkipLine();
      continue;
    }
    if (IsBlankLine(line)) {
      reader.SkipLine();
      continue;
    }
    if (!settings.separator) settings.separator = cards::SniffSeparator(line, st.csvName);
    int number = reader.Line();
    std::vector<std::string>& fields = st.fields;
    reader.ReadRecord(settings.separator, fields);
    if (!st.engine) st.engine = &text::LoadOrAscii();
    const text::Engine& engine = *st.engine;
    bool ascii = true;  // printable ASCII only
    for (auto& f : fields)
      if (!console::IsPrintableAscii(f)) {
        ascii = false;
        if (engine.isUtf8(f)) continue;
        f = engine.windows1252ToUtf8(f);
        if (!st.windows1252Line) st.windows1252Line = number;
      }
    if (!st.cardSeen && settings.columns.empty() && fields.size() >= 2 &&
        cards::IsColumnName(fields[0]) && cards::IsColumnName(fields[1])) {
      // A first line naming the columns, as spreadsheets write.
      for (const auto& f : fields)
        settings.columns.push_back(console::LowerCase(console::TrimBlanks(f)));
      st.headerRow = number;
      st.cardSeen = true;
      continue;
    }
    st.cardSeen = true;
    std::string_view reference, verse;
    if (auto why = cards::PickFields(fields, settings, reference, verse)) {
      refused = RefusedCard{number, *why};
      return true;
    }
    std::string& ref = st.ref;
    std::string& body = st.body;
    if (settings.html) {
      ref = HtmlField(reference);
      body = HtmlField(verse);
    } else {
      PlainField(reference, ref);
      PlainField(verse, body);
    }
    // A line empty on both sides is a blank record, as export writes one.
    if (IsEmptyField(ref) != IsEmptyField(body)) {
      refused = RefusedCard{number, IsEmptyField(ref) ? "no reference before the verse"
                                                      : "no verse after the reference"};
      return true;
    }
    if (std::size_t at = st.otherSeparatorLine ? std::string::npos : FirstSeparator(ref);
        at != std::string::npos && ref.find(settings.separator) == std::string::npos) {
      st.otherSeparatorLine = number;
      st.otherSeparator = ref[at];
      st.otherSeparatorReference = ref;
    }
    ImportedCard& made = st.card;
    made.line = number;
    made.shortenedFrom.clear();
    made.approximated.clear();
    // Plain fields of printable ASCII stay so (<br> is a line break).
    if (auto why = st.fitter.Fit(ref, body, made.card, &made.shortenedFrom, &made.approximated,
                                 ascii && !settings.html))
      refused = RefusedCard{number, *why};
    else
      card = &made;
    return true;
  }
  return false;
}

ParsedCards ParseCards(std::string_view text, bool csvName) {
  ParsedCards result;
  CardReader reader(
      [text](char* buffer, std::size_t size) mutable {
        std::size_t n = std::min(size, text.size());
        std::copy_n(text.data(), n, buffer);
        text.remove_prefix(n);
        return n;
      },
      csvName);
  const ImportedCard* card = nullptr;
  std::optional<RefusedCard> refused;
  while (reader.Next(card, refused)) {
    if (card) result.cards.push_back(*card);
    if (refused) result.refused.push_back(std::move(*refused));
  }
  return result;
}

std::vector<std::string> UsedLines(const pak::ScriptureCard& card) {
  std::vector<std::string> lines(card.lines.begin(), card.lines.end());
  for (auto& l : lines) TrimTrailingBlanks(l);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string ExportTsv(const std::vector<pak::ScriptureCard>& cards, std::string_view deck) {
  std::string out = "#separator:tab\n#html:true\n#columns:Reference\tVerse\n";
  out += "#deck:" + console::Cp437ToUtf8(deck) + "\n";
  for (const auto& card : cards) {
    std::string ref = card.reference;
    TrimTrailingBlanks(ref);
    std::string field = EscapeHtml(console::Cp437ToUtf8(ref));
    // A line starting with "#" would be read as a comment.
    if (field.starts_with("#")) field = "&#35;" + field.substr(1);
    out += field + '\t';
    auto lines = UsedLines(card);
    std::string paragraph;
    for (std::size_t k = 0; k < lines.size(); ++k) paragraph += (k ? " " : "") + lines[k];
    std::vector<std::string> rewrapped;
    bool asParagraph = !pak::WrapLine(paragraph, rewrapped) && rewrapped == lines;
    if (asParagraph) {
      out += EscapeHtml(console::Cp437ToUtf8(paragraph));
    } else {
      for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k) out += "<br>";
        out += EscapeHtml(console::Cp437ToUtf8(lines[k]));
      }
    }
    out += '\n';
  }
  return out;
}

std::string ExportText(const std::vector<pak::ScriptureCard>& cards, std::string_view title) {
  std::string out = console::Cp437ToUtf8(title) + ", " + std::to_string(cards.size()) +
                    (cards.size() == 1 ? " card\n" : " cards\n");
  for (const auto& card : cards) {
    std::string ref = card.reference;
    TrimTrailingBlanks(ref);
    out += "\nQ: " + console::Cp437ToUtf8(ref) + "\n";
    auto lines = UsedLines(card);
    if (lines.empty()) out += "A:\n";
    for (std::size_t k = 0; k < lines.size(); ++k) {
      std::string text = console::Cp437ToUtf8(lines[k]);
      out += (k == 0 ? "A: " : "   ") + text;
      TrimTrailingBlanks(out);
      out += '\n';
    }
  }
  return out;
}

}  // namespace kestrane::cli
