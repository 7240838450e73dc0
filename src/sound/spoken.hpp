// What is spoken for a card: its reference as people say it ("John three
// sixteen", "First Corinthians thirteen four to seven") and its verse, in
// the language the text is written in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrane::sound {

// "twenty three", "one hundred nineteen"; digits as they are past 9999.
std::string NumberWords(long n);

// The standard short form of a reference's book ("Phil 4:13" for
// "Philippians 4:13"), or nothing when the book is not known; the Bible
// library's, where it is loaded.
using Canonical = std::function<std::optional<std::string>(std::string_view)>;

// A reference in words for a voice of `language`. In English the book's
// short form is said in full ("1 Cor" as "First Corinthians", "Ps" as
// "Psalm") and the numbers as words; ':' is a pause between chapter and
// verse, '-' "to", ',' "and", ';' a longer pause. In another language the
// book stays as written and the numbers are left for the voice to say in
// its own words.
std::string SpokenReference(std::string_view reference, std::string_view language,
                            const Canonical& canonical = nullptr);

// "en" or "es", by the words of a UTF-8 text (Spanish words and letters
// against English ones); "en" when it cannot tell.
std::string GuessLanguage(std::string_view text);

}  // namespace kestrane::sound
