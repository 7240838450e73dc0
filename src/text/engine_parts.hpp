// The pieces of the text module, each in the file of its library.
#pragma once

#include "text/engine.hpp"
#include "text/module_abi.h"

namespace kestrane::text {

// unicode.cpp (ICU)
std::optional<std::string> ToCp437(std::string_view utf8, std::string& out,
                                   std::vector<Approximation>& approximated);
bool IsUtf8(std::string_view bytes);
std::string Windows1252ToUtf8(std::string_view bytes);
// words.cpp (ICU)
std::vector<WordSpan> FindWords(std::u32string_view text);
std::u32string Fold(std::u32string_view text);
bool IsLetter(char32_t c);
bool IsDigit(char32_t c);
// html.cpp (gumbo)
std::string HtmlToText(std::string_view html);
// bible/sword_bible.cpp (SWORD)
std::vector<BibleModule> Bibles();
std::optional<BibleModule> FindBible(std::string_view name);
std::optional<std::string> Lookup(const std::string& module, const std::string& references,
                                  bool withText, const std::function<bool(const Verse&)>& each);
std::optional<std::string> ShortReference(std::string_view reference);
// bible/sword_map.cpp (SWORD)
std::vector<BibleBook> BibleBooks();
std::vector<ChapterSpan> ReferenceSpans(std::string_view reference);

// The tables the modules export, of C types only (module_abi.h): the text
// module's (engine_table.cpp) and the Bible module's (bible/bible_table.cpp).
const kestrane_text_table& TextTable();
const kestrane_bible_table& BibleTable();

}  // namespace kestrane::text
