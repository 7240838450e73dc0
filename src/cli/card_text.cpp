#include "cli/card_text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/cp437.hpp"
#include "pak/record.hpp"

namespace kestrane::cli {

namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != Lower(prefix[i])) return false;
  return true;
}

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

void TrimTrailingBlanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// ---- From text to code page 437 ----

const text::Engine& Engine() {
  auto engine = text::Load();
  if (!engine) throw std::runtime_error(engine.error().what);
  return **engine;
}

// Lines of a verse as they are stored: at most 70 columns each, broken at
// blanks only. A text that fits a line stays exactly as it is, inner
// blanks included, so exported lines come back unchanged.
std::optional<std::string> WrapLine(std::string text, std::vector<std::string>& lines) {
  TrimTrailingBlanks(text);
  std::string_view rest = text;
  while (rest.size() > static_cast<std::size_t>(pak::LineLength)) {
    std::size_t cut = rest.find_last_of(' ', pak::LineLength);
    std::size_t start = rest.find_first_not_of(' ');
    if (cut == std::string_view::npos || cut < start) {
      std::size_t end = rest.find(' ', start);
      std::size_t wordLength = (end == std::string_view::npos ? rest.size() : end) - start;
      return "a word of " + std::to_string(wordLength) + " characters is longer than a line (" +
             std::to_string(pak::LineLength) + " columns)";
    }
    std::string line(rest.substr(0, cut));
    TrimTrailingBlanks(line);
    lines.push_back(line);
    rest.remove_prefix(cut);
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
  }
  lines.emplace_back(rest);
  return std::nullopt;
}

std::vector<std::string_view> SplitAt(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t p = s.find(sep, start);
    parts.push_back(
        s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts;
}

// ---- HTML in fields ----

// Length of a <br>, <br/> or <br /> at the start of s, or 0.
std::size_t LineBreakTag(std::string_view s) {
  static constexpr std::string_view tags[] = {"<br>", "<br/>", "<br />"};
  if (s.size() < 4 || s[0] != '<') return 0;
  for (std::string_view tag : tags)
    if (StartsWithNoCase(s, tag)) return tag.size();
  return 0;
}

// A plain field: only <br> means a line break; everything else is text.
// Copied a stretch at a time, up to the next '<' or CR.
std::string PlainField(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t stop = i;  // (find_first_of looks each byte up in the set: slower)
    while (stop < s.size() && s[stop] != '<' && s[stop] != '\r') ++stop;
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
  return out;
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

// ---- Records of fields ----

struct Settings {
  char separator = 0;  // 0 until a header or the first card decides it
  bool html = false;
  std::vector<std::string> columns;  // names from #columns:, lower case
  std::vector<int> metaColumns;      // from "#deck column:N" and the like, from 1
};

// The separator a "#separator:" header names.
std::optional<char> SeparatorNamed(std::string_view value) {
  std::string v = LowerText(TrimBlanks(value));
  if (v == "tab" || value == "\t") return '\t';
  if (v == "comma") return ',';
  if (v == "semicolon") return ';';
  if (v == "space") return ' ';
  if (v == "pipe") return '|';
  if (v == "colon") return ':';
  if (v.size() == 1) return v[0];
  return std::nullopt;
}

void ReadHeader(std::string_view line, Settings& s) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string key = LowerText(TrimBlanks(line.substr(1, colon - 1)));
  std::string_view value = line.substr(colon + 1);
  if (key == "separator") {
    if (auto sep = SeparatorNamed(value)) s.separator = *sep;
  } else if (key == "html") {
    s.html = LowerText(TrimBlanks(value)) == "true";
  } else if (key == "columns") {
    char sep =
        s.separator ? s.separator : (value.find('\t') != std::string_view::npos ? '\t' : ',');
    s.columns.clear();
    for (auto name : SplitAt(value, sep)) s.columns.push_back(LowerText(TrimBlanks(name)));
  } else if (key.ends_with(" column")) {
    int n = std::atoi(std::string(TrimBlanks(value)).c_str());
    if (n > 0) s.metaColumns.push_back(n);
  }
}

// The file a piece at a time: what has been read and not yet used is kept,
// no more.
class FieldReader {
 public:
  explicit FieldReader(CardReader::Source read) : read_(std::move(read)) {}

  bool AtEnd() {
    Need(1);
    return pos_ >= buf_.size();
  }
  int Line() const { return line_; }
  // The rest of the current line, without moving; valid until the next call.
  std::string_view PeekLine() {
    std::size_t end = LineEnd(pos_);
    std::string_view l(buf_.data() + pos_, end - pos_);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return l;
  }
  void SkipBytes(std::size_t n) {
    Need(n);
    pos_ = std::min(buf_.size(), pos_ + n);
  }
  void SkipLine() {
    std::size_t end = LineEnd(pos_);
    pos_ = end < buf_.size() ? end + 1 : end;
    ++line_;
  }

  // The fields of one record. A field that starts with a quote is quoted
  // (Anki's and the spreadsheets' rule: "" is a quote, separators and line
  // ends inside are text) when its closing quote ends the field; otherwise
  // the quote is just the first character of the text.
  std::vector<std::string> ReadRecord(char sep) {
    std::vector<std::string> fields;
    while (true) {
      std::string field;
      if (!QuotedField(sep, field)) {
        std::size_t end = LineEnd(pos_);
        std::size_t stop = buf_.find(sep, pos_);
        if (stop == std::string::npos || stop > end) stop = end;
        field.assign(buf_, pos_, stop - pos_);
        pos_ = stop;
        if (!field.empty() && field.back() == '\r') field.pop_back();
      }
      fields.push_back(std::move(field));
      if (pos_ < buf_.size() && buf_[pos_] == sep) {
        ++pos_;
        continue;
      }
      if (pos_ < buf_.size()) {
        ++pos_;  // the line feed
        ++line_;
      }
      return fields;
    }
  }

 private:
  // A quoted field longer than this is no card: its quote is text.
  static constexpr std::size_t kLongestQuoted = 1 << 20;
  // A line longer than this is cut there.
  static constexpr std::size_t kLongestLine = 1 << 20;
  // Past this, a line is taken for a file that never ends.
  static constexpr std::size_t kLongestDropped = std::size_t{64} << 20;

  // Makes at least `n` bytes from pos_ available, if the file has them.
  void Need(std::size_t n) {
    while (!eof_ && buf_.size() - pos_ < n) Fill();
  }
  void Fill() {
    if (pos_ > 0 && pos_ >= buf_.size() / 2) {
      buf_.erase(0, pos_);
      pos_ = 0;
    }
    char chunk[65536];
    std::size_t n = read_(chunk, sizeof chunk);
    if (n == 0)
      eof_ = true;
    else
      buf_.append(chunk, n);
  }
  // The index of the '\n' that ends the line at `from` (or the end).
  std::size_t LineEnd(std::size_t from) {
    std::size_t rel = from - pos_;
    std::size_t scanned = rel;
    while (true) {
      std::size_t at = buf_.find('\n', pos_ + scanned);
      if (at != std::string::npos) return at;
      scanned = buf_.size() - pos_;
      if (eof_) return buf_.size();
      if (scanned > kLongestLine) {
        // No card is this long: the rest of the line is read and dropped.
        buf_.resize(pos_ + kLongestLine);
        scanned = kLongestLine;
        DropToLineEnd();
        continue;
      }
      Fill();
    }
  }
  void DropToLineEnd() {
    char chunk[65536];
    // A source with no line end at all (a device of zeros, say) is no
    // file of cards: it is not read for ever.
    for (std::size_t dropped = 0;; dropped += sizeof chunk) {
      if (dropped > kLongestDropped)
        throw std::runtime_error("line " + std::to_string(line_) + " runs on for more than " +
                                 std::to_string(kLongestDropped >> 20) +
                                 " MiB with no line end: this is no file of cards");
      std::size_t n = read_(chunk, sizeof chunk);
      if (n == 0) {
        eof_ = true;
        return;
      }
      if (const void* end = std::memchr(chunk, '\n', n)) {
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(end) - chunk);
        buf_.append(chunk + at, n - at);
        return;
      }
    }
  }

  bool QuotedField(char sep, std::string& field) {
    Need(1);
    if (pos_ >= buf_.size() || buf_[pos_] != '"') return false;
    std::string text;
    int lines = 0;
    std::size_t rel = 1;  // from pos_, which a Fill may move
    for (;; ++rel) {
      if (rel > kLongestQuoted) return false;
      Need(rel + 2);
      std::size_t j = pos_ + rel;
      if (j >= buf_.size()) return false;  // never closed
      if (buf_[j] == '"') {
        if (j + 1 < buf_.size() && buf_[j + 1] == '"') {
          text += '"';
          ++rel;
          continue;
        }
        break;
      }
      if (buf_[j] == '\n') ++lines;
      text += buf_[j];
    }
    Need(rel + 3);
    std::size_t after = pos_ + rel + 1;
    bool ends = after >= buf_.size() || buf_[after] == sep || buf_[after] == '\n' ||
                (buf_[after] == '\r' && (after + 1 >= buf_.size() || buf_[after + 1] == '\n'));
    if (!ends) return false;
    if (after < buf_.size() && buf_[after] == '\r') ++after;
    field = std::move(text);
    pos_ = after;
    line_ += lines;
    return true;
  }

  CardReader::Source read_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  int line_ = 1;
};

bool IsEmptyField(std::string_view field) {
  for (char c : field)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \r") == std::string_view::npos;
}

// A tab when the line holds one; else whichever of ";" and "," comes first
// (a comma first in a .csv file).
char SniffSeparator(std::string_view firstLine, bool csvName) {
  if (firstLine.find('\t') != std::string_view::npos) return '\t';
  std::size_t semicolon = firstLine.find(';'), comma = firstLine.find(',');
  if (csvName && comma != std::string_view::npos) return ',';
  if (semicolon == std::string_view::npos && comma == std::string_view::npos)
    return csvName ? ',' : '\t';
  return semicolon < comma ? ';' : ',';
}

std::string SeparatorName(char sep) {
  switch (sep) {
    case '\t':
      return "a tab";
    case ',':
      return "a comma";
    case ';':
      return "a semicolon";
    case ' ':
      return "a blank";
    case '|':
      return "a vertical bar";
    default:
      return std::string("\"") + sep + "\"";
  }
}

int ColumnNamed(const std::vector<std::string>& columns,
                std::initializer_list<std::string_view> names) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    for (auto n : names)
      if (columns[i] == n) return static_cast<int>(i);
  return -1;
}

// The reference and verse of one record, or the reason there are none.
std::optional<std::string> PickFields(const std::vector<std::string>& fields, const Settings& s,
                                      std::string& reference, std::string& verse) {
  int ref = ColumnNamed(s.columns, {"reference", "ref", "front", "question"});
  int text = ColumnNamed(s.columns, {"verse", "text", "back", "answer"});
  if (ref >= 0 && text >= 0) {
    if (static_cast<int>(fields.size()) <= std::max(ref, text))
      return "the line has " + std::to_string(fields.size()) +
             (fields.size() == 1 ? " field" : " fields") + "; the verse is field " +
             std::to_string(std::max(ref, text) + 1);
    reference = fields[ref];
    verse = fields[text];
    return std::nullopt;
  }
  std::vector<const std::string*> cardFields;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (std::find(s.metaColumns.begin(), s.metaColumns.end(), static_cast<int>(i) + 1) ==
        s.metaColumns.end())
      cardFields.push_back(&fields[i]);
  // Empty fields after the verse (an empty tags column) are harmless.
  while (cardFields.size() > 2 && cardFields.back()->find_first_not_of(" \t") == std::string::npos)
    cardFields.pop_back();
  if (cardFields.size() < 2)
    return "no verse: a card is a reference, " + SeparatorName(s.separator) + " and the verse";
  if (cardFields.size() > 2)
    return std::to_string(cardFields.size()) + " fields where a card has 2" +
           (s.separator == ',' ? " (put a verse that holds commas in double quotes)" : "");
  reference = *cardFields[0];
  verse = *cardFields[1];
  return std::nullopt;
}

}  // namespace

namespace {
// Printable ASCII is the same bytes in code page 437: no need of the engine.
bool IsPlainAscii(std::string_view s) {
  for (char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

std::optional<std::string> ToCp437(const text::Engine& engine, std::string_view utf8,
                                   std::string& out, std::vector<text::Approximation>& approx) {
  if (IsPlainAscii(utf8)) {
    out.assign(utf8);
    return std::nullopt;
  }
  return engine.toCp437(utf8, out, approx);
}
}  // namespace

std::optional<std::string> FitCard(std::string_view reference, std::string_view verse,
                                   pak::ScriptureCard& out, std::string* shortenedFrom,
                                   std::vector<text::Approximation>* approximated) {
  if (reference.find('\n') != std::string_view::npos)
    return "the reference holds a line break; a reference is one line";
  const text::Engine& engine = text::LoadOrAscii();
  std::vector<text::Approximation> approx;
  std::string ref;
  if (auto why = ToCp437(engine, reference, ref, approx)) return "reference: " + *why;
  TrimTrailingBlanks(ref);
  if (ref.size() > static_cast<std::size_t>(pak::ReferenceLength)) {
    std::string shorter;
    std::vector<text::Approximation> ignored;
    if (auto s = engine.shortReference(std::string(TrimBlanks(ref)));
        s && !engine.toCp437(*s, shorter, ignored) &&
        shorter.size() <= static_cast<std::size_t>(pak::ReferenceLength)) {
      if (shortenedFrom) *shortenedFrom = std::string(TrimBlanks(reference));
      ref = shorter;
    } else {
      return "the reference \"" + std::string(TrimBlanks(reference)) + "\" is " +
             std::to_string(ref.size()) + " columns; at most " +
             std::to_string(pak::ReferenceLength) + " fit";
    }
  }

  std::vector<std::string> lines;
  for (auto segment : SplitAt(verse, '\n')) {
    std::string text;
    if (auto why = ToCp437(engine, segment, text, approx)) return "verse: " + *why;
    if (auto why = WrapLine(std::move(text), lines)) return "verse: " + *why;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() > static_cast<std::size_t>(pak::LineCount))
    return "the verse needs " + std::to_string(lines.size()) + " lines of " +
           std::to_string(pak::LineLength) + " columns; a card holds " +
           std::to_string(pak::LineCount);

  out = pak::ScriptureCard{};
  out.reference = pak::Fit(ref, pak::ReferenceLength);
  for (std::size_t k = 0; k < lines.size(); ++k) out.lines[k] = pak::Fit(lines[k], pak::LineLength);
  if (approximated) *approximated = std::move(approx);
  return std::nullopt;
}

namespace {

bool IsColumnName(std::string_view field) {
  std::string name = LowerText(TrimBlanks(field));
  for (std::string_view n : {"reference", "ref", "verse", "text", "front", "back", "question",
                             "answer", "tags", "deck", "notetype"})
    if (name == n) return true;
  return false;
}

}  // namespace

struct CardReader::State {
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
};

CardReader::CardReader(Source read, bool csvName)
    : s_(std::make_unique<State>(
          State{FieldReader(std::move(read)), csvName, {}, false, false, 0, 0, 0, 0, {}})) {}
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
  return kestrane::cli::SeparatorName(separator);
}

bool CardReader::Next(std::optional<ImportedCard>& card, std::optional<RefusedCard>& refused) {
  card.reset();
  refused.reset();
  State& st = *s_;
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
      if (!st.cardSeen) ReadHeader(line, settings);
      reader.SkipLine();
      continue;
    }
    if (IsBlankLine(line)) {
      reader.SkipLine();
      continue;
    }
    if (!settings.separator) settings.separator = SniffSeparator(line, st.csvName);
    int number = reader.Line();
    auto fields = reader.ReadRecord(settings.separator);
    const text::Engine& engine = text::LoadOrAscii();
    for (auto& f : fields)
      if (!IsPlainAscii(f) && !engine.isUtf8(f)) {
        f = engine.windows1252ToUtf8(f);
        if (!st.windows1252Line) st.windows1252Line = number;
      }
    if (!st.cardSeen && settings.columns.empty() && fields.size() >= 2 && IsColumnName(fields[0]) &&
        IsColumnName(fields[1])) {
      // A first line naming the columns, as spreadsheets write.
      for (const auto& f : fields) settings.columns.push_back(LowerText(TrimBlanks(f)));
      st.headerRow = number;
      st.cardSeen = true;
      continue;
    }
    st.cardSeen = true;
    std::string reference, verse;
    if (auto why = PickFields(fields, settings, reference, verse)) {
      refused = RefusedCard{number, *why};
      return true;
    }
    std::string ref = settings.html ? HtmlField(reference) : PlainField(reference);
    std::string body = settings.html ? HtmlField(verse) : PlainField(verse);
    // A line empty on both sides is a blank record, as export writes one.
    if (IsEmptyField(ref) != IsEmptyField(body)) {
      refused = RefusedCard{number, IsEmptyField(ref) ? "no reference before the verse"
                                                      : "no verse after the reference"};
      return true;
    }
    if (!st.otherSeparatorLine && ref.find_first_of("\t;,|") != std::string::npos &&
        ref.find(settings.separator) == std::string::npos) {
      const std::size_t at = ref.find_first_of("\t;,|");
      st.otherSeparatorLine = number;
      st.otherSeparator = ref[at];
      st.otherSeparatorReference = ref;
    }
    ImportedCard made{number, {}, {}, {}};
    if (auto why = FitCard(ref, body, made.card, &made.shortenedFrom, &made.approximated))
      refused = RefusedCard{number, *why};
    else
      card = std::move(made);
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
  std::optional<ImportedCard> card;
  std::optional<RefusedCard> refused;
  while (reader.Next(card, refused)) {
    if (card) result.cards.push_back(std::move(*card));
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
    bool asParagraph = !WrapLine(paragraph, rewrapped) && rewrapped == lines;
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
