/*
 * Converts text between code page 437 and UTF-8, one character at a time, and has helpers for
 * ASCII case, trimming and splitting. Going out, each byte is looked up in kTable and written by
 * AppendUtf8. Coming in, Utf8ToCp437 loops over DecodeUtf8 and UnicodeToCp437 and gives up at the
 * first character that is malformed or has no byte, so no partial text is returned.
 */
#include "base/cp437.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace kestrane::console {

namespace {
constexpr std::array<char32_t, 256> kTable{
#include "base/cp437_table.inc"
};

const std::unordered_map<char32_t, std::uint8_t>& ReverseTable() {
  static const auto* map = [] {
    auto* m = new std::unordered_map<char32_t, std::uint8_t>;
    // Counting down lets the lowest byte win if a character stands twice in the table. Byte 0 is
    // left out, as UnicodeToCp437 answers U+0000 itself.
    for (int b = 255; b >= 1; --b) (*m)[kTable[b]] = static_cast<std::uint8_t>(b);
    return m;
  }();
  return *map;
}
}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) {
  return kTable[byte];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x20 && cp < 0x7F)) return static_cast<std::uint8_t>(cp);
  if (cp == 0x7F) return 0x7F;
  const auto& rev = ReverseTable();
  auto it = rev.find(cp);
  if (it == rev.end()) return std::nullopt;
  return it->second;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (unsigned char c : cp437) AppendUtf8(out, kTable[c]);
  return out;
}

Utf8Step DecodeUtf8(std::string_view s) {
  if (s.empty()) return {std::nullopt, 0};
  auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  int len;
  char32_t cp;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return {std::nullopt, 1};
  }
  for (int i = 1; i < len; ++i) {
    // Cut short but well formed so far: a count of 0 says that more bytes may follow.
    if (static_cast<std::size_t>(i) >= s.size()) return {std::nullopt, 0};
    auto b = static_cast<unsigned char>(s[i]);
    // The byte that breaks the sequence is not counted: for 0xC3 'A' one byte is dropped and 'A'
    // can start afresh.
    if ((b & 0xC0) != 0x80) return {std::nullopt, static_cast<std::size_t>(i)};
    cp = (cp << 6) | (b & 0x3F);
  }
  // The smallest code point each length may carry, indexed by length: 0xC0 0x80 decodes to 0,
  // under 0x80, and is refused as overlong.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return {std::nullopt, static_cast<std::size_t>(len)};
  return {cp, static_cast<std::size_t>(len)};
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    Utf8Step step = DecodeUtf8(utf8);
    if (!step.cp) return std::nullopt;
    auto byte = UnicodeToCp437(*step.cp);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    utf8.remove_prefix(step.consumed);
  }
  return out;
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = UpperCase(c);
  return text;
}

bool IsPrintableAscii(std::string_view text) {
  // Eight bytes at a time: a byte under 0x20 or over 0x7E sets its top bit
  // in `bad` (the word tests of "Bit Twiddling Hacks", exact for these bounds).
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kTops = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + i, sizeof x);
    // 0x1F - 0x20 leaves 0xFF, top bit set; ~x drops bytes that had it set already. A borrow can
    // mark the next byte wrongly, but only when a lower byte really was under 0x20, so the answer
    // stands.
    const std::uint64_t under = (x - kOnes * 0x20) & ~x & kTops;
    // 0x7F + 1 reaches 0x80, and | x catches bytes already that high. Only 0xFF carries into its
    // neighbour, and it is caught itself.
    const std::uint64_t over = ((x + kOnes * (127 - 0x7E)) | x) & kTops;
    if (under | over) return false;
  }
  // The last bytes, fewer than eight. Where char is signed, a byte from 0x80 up is negative and
  // fails the first test.
  for (; i < text.size(); ++i)
    if (text[i] < 0x20 || text[i] > 0x7E) return false;
  return true;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerCase(c);
  return out;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerCase(a[i]) != LowerCase(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  // The sizes are compared first because the subtraction below would wrap for a suffix longer than
  // the text.
  return text.size() >= suffix.size() &&
         SameNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string_view TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string TrimEnd(std::string text) {
  // For a text of blanks alone, npos + 1 wraps to 0 and everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t p = text.find(separator, start);
    // "a,,b" split at the comma gives "a", "" and "b"; an empty text gives one empty piece.
    parts.push_back(
        text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts;
}

}  // namespace kestrane::console
