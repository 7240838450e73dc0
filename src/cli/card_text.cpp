#include "cli/card_text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "console/cp437.hpp"
#include "pak/record.hpp"

namespace kestrane::cli {

namespace {

using console::AppendUtf8;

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

// The plain form of a typographic character that code page 437 lacks, or
// nullptr when the character has no such stand-in.
const char* PlainForm(char32_t cp) {
  switch (cp) {
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032:
    case 0x02BC:
      return "'";
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033:
      return "\"";
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2212:
    case 0xFE63:
    case 0xFF0D:
      return "-";
    case 0x2014:
    case 0x2015:
      return "--";
    case 0x2026:
      return "...";
    case 0x2002:
    case 0x2003:
    case 0x2004:
    case 0x2005:
    case 0x2006:
    case 0x2007:
    case 0x2008:
    case 0x2009:
    case 0x200A:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case '\t':
      return " ";
    case 0x200B:
    case 0x200C:
    case 0x200D:
    case 0x2060:
    case 0xFEFF:
    case 0x00AD:
      return "";
    default:
      return nullptr;
  }
}

std::string CodePoint(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

// One line of text (no line breaks) in code page 437, or the reason it has
// no such form.
std::optional<std::string> ToCp437(std::string_view utf8, std::string& out) {
  out.clear();
  while (!utf8.empty()) {
    auto step = console::DecodeUtf8(utf8);
    if (!step.cp) return "the text is not valid UTF-8";
    std::string_view original = utf8.substr(0, step.consumed);
    utf8.remove_prefix(step.consumed);
    char32_t cp = *step.cp;
    if (const char* plain = PlainForm(cp)) {
      out += plain;
      continue;
    }
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
      return "it holds the control character " + CodePoint(cp);
    auto byte = console::UnicodeToCp437(cp);
    if (!byte)
      return "the character \"" + std::string(original) + "\" (" + CodePoint(cp) +
             ") has no form in code page 437";
    out += static_cast<char>(*byte);
  }
  return std::nullopt;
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
  for (std::string_view tag : {"<br>", "<br/>", "<br />"})
    if (StartsWithNoCase(s, tag)) return tag.size();
  return 0;
}

// A plain field: only <br> means a line break; everything else is text.
std::string PlainField(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (std::size_t n = LineBreakTag(s.substr(i))) {
      out += '\n';
      i += n;
    } else {
      if (s[i] != '\r') out += s[i];
      ++i;
    }
  }
  return out;
}

// The character an entity at the start of s stands for, with its length.
std::optional<std::pair<std::string, std::size_t>> Entity(std::string_view s) {
  std::size_t semi = s.find(';');
  if (semi == std::string_view::npos || semi > 10 || semi < 2) return std::nullopt;
  std::string_view name = s.substr(1, semi - 1);
  static const std::pair<std::string_view, std::string_view> kNamed[] = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
  for (auto [n, text] : kNamed)
    if (name == n) return std::pair{std::string(text), semi + 1};
  if (name[0] != '#') return std::nullopt;
  bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
  std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return std::nullopt;
  char32_t cp = 0;
  for (char c : digits) {
    int d = (c >= '0' && c <= '9')          ? c - '0'
            : hex && (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : hex && (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                            : -1;
    if (d < 0) return std::nullopt;
    cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
    if (cp > 0x10FFFF) return std::nullopt;
  }
  std::string text;
  AppendUtf8(text, cp == '\r' ? U'\n' : cp);
  return std::pair{text, semi + 1};
}

// An HTML field: <br> and block ends are line breaks, other tags vanish,
// entities are decoded, and a newline in the source is just a blank.
std::string HtmlField(std::string_view s) {
  std::string out;
  auto breakLine = [&] {
    if (!out.empty() && out.back() != '\n') out += '\n';
  };
  for (std::size_t i = 0; i < s.size();) {
    std::string_view rest = s.substr(i);
    if (std::size_t n = LineBreakTag(rest)) {
      out += '\n';
      i += n;
    } else if (rest[0] == '<' && rest.size() > 1 &&
               (std::isalpha(static_cast<unsigned char>(rest[1])) || rest[1] == '/' ||
                rest[1] == '!') &&
               rest.find('>') != std::string_view::npos) {
      std::size_t end = rest.find('>');
      std::string tag = LowerText(rest.substr(0, end + 1));
      if (tag.starts_with("<div") || tag.starts_with("<p") || tag == "</div>" || tag == "</p>")
        breakLine();
      i += end + 1;
    } else if (rest[0] == '&') {
      if (auto e = Entity(rest)) {
        out += e->first;
        i += e->second;
      } else {
        out += '&';
        ++i;
      }
    } else {
      if (rest[0] == '\n')
        out += ' ';
      else if (rest[0] != '\r')
        out += rest[0];
      ++i;
    }
  }
  return out;
}

std::string EscapeHtml(std::string_view s) {
  std::string out;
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
      case '"':
        out += "&quot;";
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

class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : s_(text) {}

  bool AtEnd() const { return pos_ >= s_.size(); }
  int Line() const { return line_; }
  // The rest of the current line, without moving.
  std::string_view PeekLine() const {
    std::size_t end = s_.find('\n', pos_);
    std::string_view l =
        s_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return l;
  }
  void SkipLine() {
    std::size_t end = s_.find('\n', pos_);
    pos_ = end == std::string_view::npos ? s_.size() : end + 1;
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
        while (pos_ < s_.size() && s_[pos_] != sep && s_[pos_] != '\n') field += s_[pos_++];
        if (!field.empty() && field.back() == '\r') field.pop_back();
      }
      fields.push_back(std::move(field));
      if (pos_ < s_.size() && s_[pos_] == sep) {
        ++pos_;
        continue;
      }
      if (pos_ < s_.size()) {
        ++pos_;  // the line feed
        ++line_;
      }
      return fields;
    }
  }

 private:
  bool QuotedField(char sep, std::string& field) {
    if (pos_ >= s_.size() || s_[pos_] != '"') return false;
    std::string text;
    int lines = 0;
    std::size_t j = pos_ + 1;
    for (; j < s_.size(); ++j) {
      if (s_[j] == '"') {
        if (j + 1 < s_.size() && s_[j + 1] == '"') {
          text += '"';
          ++j;
          continue;
        }
        break;
      }
      if (s_[j] == '\n') ++lines;
      text += s_[j];
    }
    if (j >= s_.size()) return false;  // never closed
    std::size_t after = j + 1;
    bool ends = after >= s_.size() || s_[after] == sep || s_[after] == '\n' ||
                (s_[after] == '\r' && (after + 1 >= s_.size() || s_[after + 1] == '\n'));
    if (!ends) return false;
    if (after < s_.size() && s_[after] == '\r') ++after;
    field = std::move(text);
    pos_ = after;
    line_ += lines;
    return true;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \r") == std::string_view::npos;
}

char SniffSeparator(std::string_view firstLine, bool csvName) {
  if (csvName) return ',';
  if (firstLine.find('\t') != std::string_view::npos) return '\t';
  if (firstLine.find(',') != std::string_view::npos) return ',';
  return '\t';
}

std::string SeparatorName(char sep) {
  switch (sep) {
    case '\t':
      return "a tab";
    case ',':
      return "a comma";
    case ' ':
      return "a blank";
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

std::optional<std::string> FitCard(std::string_view reference, std::string_view verse,
                                   pak::ScriptureCard& out) {
  if (reference.find('\n') != std::string_view::npos)
    return "the reference holds a line break; a reference is one line";
  std::string ref;
  if (auto why = ToCp437(reference, ref)) return "reference: " + *why;
  TrimTrailingBlanks(ref);
  if (ref.size() > static_cast<std::size_t>(pak::ReferenceLength))
    return "the reference \"" + std::string(TrimBlanks(reference)) + "\" is " +
           std::to_string(ref.size()) + " columns; at most " +
           std::to_string(pak::ReferenceLength) + " fit";

  std::vector<std::string> lines;
  for (auto segment : SplitAt(verse, '\n')) {
    std::string text;
    if (auto why = ToCp437(segment, text)) return "verse: " + *why;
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
  return std::nullopt;
}

ParsedCards ParseCards(std::string_view text, bool csvName) {
  ParsedCards result;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  FieldReader reader(text);
  Settings settings;
  bool cardSeen = false;
  while (!reader.AtEnd()) {
    std::string_view line = reader.PeekLine();
    if (line.starts_with("#")) {
      if (!cardSeen) ReadHeader(line, settings);
      reader.SkipLine();
      continue;
    }
    if (IsBlankLine(line)) {
      reader.SkipLine();
      continue;
    }
    if (!settings.separator) settings.separator = SniffSeparator(line, csvName);
    cardSeen = true;
    int number = reader.Line();
    auto fields = reader.ReadRecord(settings.separator);
    std::string reference, verse;
    if (auto why = PickFields(fields, settings, reference, verse)) {
      result.refused.push_back({number, *why});
      continue;
    }
    std::string ref = settings.html ? HtmlField(reference) : PlainField(reference);
    std::string body = settings.html ? HtmlField(verse) : PlainField(verse);
    pak::ScriptureCard card;
    if (auto why = FitCard(ref, body, card))
      result.refused.push_back({number, *why});
    else
      result.cards.push_back({number, std::move(card)});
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
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (k) out += "<br>";
      out += EscapeHtml(console::Cp437ToUtf8(lines[k]));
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
