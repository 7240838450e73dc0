// Code page 437 <-> Unicode. Every text inside the program is CP437 bytes;
// only the terminal and the import/export commands see Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::console {

// The character a CP437 byte shows as (0x11 is U+25C4, 0xFF is U+00A0).
char32_t Cp437ToUnicode(std::uint8_t byte);

// The CP437 byte for a code point, if it has one. The graphic forms of the
// control codes map back to 1..31 and 127; U+0000..U+001F map to themselves.
std::optional<std::uint8_t> UnicodeToCp437(char32_t cp);

void AppendUtf8(std::string& out, char32_t cp);
std::string Cp437ToUtf8(std::string_view cp437);

// Decodes one UTF-8 sequence at the start of `s`. Returns the code point and
// the number of bytes used, or nullopt for an incomplete or invalid sequence
// (`consumed` then tells how many bytes to drop, 0 when more may follow).
struct Utf8Step {
  std::optional<char32_t> cp;
  std::size_t consumed;
};
Utf8Step DecodeUtf8(std::string_view s);

// The CP437 form of a UTF-8 text (a name on disk or on the command line),
// when every character has one.
std::optional<std::string> Utf8ToCp437(std::string_view utf8);

// Letters a-z to A-Z (and back); every other byte as it is.
constexpr char UpperCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char LowerCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string UpperCase(std::string text);
std::string LowerCase(std::string_view text);
// Only printable ASCII (0x20-0x7E): the same bytes in UTF-8 and code page 437.
bool IsPrintableAscii(std::string_view text);

// Comparisons that ignore the case of a-z.
bool SameNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// The text without its leading and trailing blanks, tabs and CRs.
std::string_view TrimBlanks(std::string_view text);
// The text without its trailing blanks (as a PAK's fixed-width fields pad).
std::string TrimEnd(std::string text);
// The pieces of a text between the separators (one piece when there is none).
std::vector<std::string_view> SplitAt(std::string_view text, char separator);

}  // namespace kestrane::console
