/*
 * Turns card references and numbers into words for a voice, and guesses whether a text is English
 * or Spanish. SpokenReference splits a list at semicolons, parts each reference into book and
 * numbers, and builds the result from left to right. In English the book goes through SpokenBook
 * and the numbers through NumberWords; in other languages the book and digits stay, and just the
 * marks between them change. GuessLanguage works apart from this, by counting common words and
 * accented letters. Nothing is kept between calls but constant tables.
 */
#include "sound/spoken.hpp"

#include <array>
#include <cctype>
#include <map>
#include <sstream>
#include <vector>

namespace kestrane::sound {

namespace {

// The index is the number itself, so the order must not change.
constexpr std::array<const char*, 20> kSmall = {
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Indexed by the tens digit. The first two are empty because numbers under 20 are taken from
// kSmall.
constexpr std::array<const char*, 10> kTens = {"",      "",      "twenty",  "thirty", "forty",
                                               "fifty", "sixty", "seventy", "eighty", "ninety"};

// The English names of the books, by their standard short forms (without
// the number of a numbered book).
const std::map<std::string, std::string, std::less<>>& BookNames() {
  // Built once, on the first call. The key is the book without its number, so "Cor" serves both
  // letters, and "Ps", "Psalm" and "Psalms" all give the singular.
  static const std::map<std::string, std::string, std::less<>> names = {{"Gen", "Genesis"},
                                                                        {"Exod", "Exodus"},
                                                                        {"Lev", "Leviticus"},
                                                                        {"Num", "Numbers"},
                                                                        {"Deut", "Deuteronomy"},
                                                                        {"Josh", "Joshua"},
                                                                        {"Judg", "Judges"},
                                                                        {"Ruth", "Ruth"},
                                                                        {"Sam", "Samuel"},
                                                                        {"Kgs", "Kings"},
                                                                        {"Chr", "Chronicles"},
                                                                        {"Ezra", "Ezra"},
                                                                        {"Neh", "Nehemiah"},
                                                                        {"Esth", "Esther"},
                                                                        {"Job", "Job"},
                                                                        {"Ps", "Psalm"},
                                                                        {"Prov", "Proverbs"},
                                                                        {"Eccl", "Ecclesiastes"},
                                                                        {"Song", "Song of Solomon"},
                                                                        {"Isa", "Isaiah"},
                                                                        {"Jer", "Jeremiah"},
                                                                        {"Lam", "Lamentations"},
                                                                        {"Ezek", "Ezekiel"},
                                                                        {"Dan", "Daniel"},
                                                                        {"Hos", "Hosea"},
                                                                        {"Joel", "Joel"},
                                                                        {"Amos", "Amos"},
                                                                        {"Obad", "Obadiah"},
                                                                        {"Jonah", "Jonah"},
                                                                        {"Mic", "Micah"},
                                                                        {"Nah", "Nahum"},
                                                                        {"Hab", "Habakkuk"},
                                                                        {"Zeph", "Zephaniah"},
                                                                        {"Hag", "Haggai"},
                                                                        {"Zech", "Zechariah"},
                                                                        {"Mal", "Malachi"},
                                                                        {"Matt", "Matthew"},
                                                                        {"Mark", "Mark"},
                                                                        {"Luke", "Luke"},
                                                                        {"John", "John"},
                                                                        {"Acts", "Acts"},
                                                                        {"Rom", "Romans"},
                                                                        {"Cor", "Corinthians"},
                                                                        {"Gal", "Galatians"},
                                                                        {"Eph", "Ephesians"},
                                                                        {"Phil", "Philippians"},
                                                                        {"Col", "Colossians"},
                                                                        {"Thess", "Thessalonians"},
                                                                        {"Tim", "Timothy"},
                                                                        {"Titus", "Titus"},
                                                                        {"Phlm", "Philemon"},
                                                                        {"Heb", "Hebrews"},
                                                                        {"Jas", "James"},
                                                                        {"Pet", "Peter"},
                                                                        {"Jude", "Jude"},
                                                                        {"Rev", "Revelation"},
                                                                        {"Psalms", "Psalm"},
                                                                        {"Psalm", "Psalm"}};
  return names;
}

bool IsDigit(char c) {
  // The cast matters: std::isdigit is undefined for a negative char, which a UTF-8 byte can be.
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The book said in English: "1 Cor" gives "First Corinthians".
std::string SpokenBook(std::string book) {
  // Indexed by the book's leading digit; slot 0 only keeps the others in step.
  static constexpr std::array<const char*, 4> kOrdinal = {"", "First", "Second", "Third"};
  std::string ordinal;
  // Only 1 to 3 count as a book number, and a second digit rules it out, so "12 x" is left alone.
  if (book.size() > 1 && book[0] >= '1' && book[0] <= '3' && !IsDigit(book[1])) {
    ordinal = kOrdinal[static_cast<std::size_t>(book[0] - '0')];
    // Takes "1 Cor" and "1Cor" alike: the blank goes with the digit if there is one.
    book.erase(0, book[1] == ' ' ? 2 : 1);
  }
  // A name not in the table stays as it was written, which also covers books already given in
  // full.
  auto found = BookNames().find(book);
  if (found != BookNames().end()) book = found->second;
  return ordinal.empty() ? book : ordinal + " " + book;
}

}  // namespace

// Works down from the largest unit and calls itself for the remainder. 1250 gives "one thousand",
// then 250 gives "two hundred", then "fifty". A remainder of zero adds nothing, so 300 is just
// "three hundred".
std::string NumberWords(long n) {
  if (n < 0) return "minus " + NumberWords(-n);
  if (n < 20) return kSmall[static_cast<std::size_t>(n)];
  if (n < 100) {
    std::string out = kTens[static_cast<std::size_t>(n / 10)];
    // 23 gives "twenty" and "three"; 40 has no units and stays "forty".
    return n % 10 ? out + " " + kSmall[static_cast<std::size_t>(n % 10)] : out;
  }
  if (n < 1000) {
    std::string out = std::string(kSmall[static_cast<std::size_t>(n / 100)]) + " hundred";
    return n % 100 ? out + " " + NumberWords(n % 100) : out;
  }
  if (n < 10000) {
    std::string out = NumberWords(n / 1000) + " thousand";
    return n % 1000 ? out + " " + NumberWords(n % 1000) : out;
  }
  return std::to_string(n);
}

// Says one reference, or a list of them by calling itself on each part. With English and "1 Cor
// 13:4-7", the book "1 Cor" becomes "First Corinthians" and "13:4-7" becomes "thirteen four to
// seven". With Spanish, "Juan 3:16" becomes "Juan 3, 16".
std::string SpokenReference(std::string_view reference, std::string_view language,
                            const Canonical& canonical) {
  // Only the first two letters count, so "en-us" is English too.
  const bool english = language.substr(0, 2) == "en";
  // References one after another ("John 3:16; 1 John 4:8"), each said whole.
  if (std::size_t semi = reference.find(';'); semi != std::string_view::npos) {
    std::string rest(reference.substr(semi + 1));
    // With nothing but blanks left, the search finds no position and the erase empties the string.
    // A trailing semicolon therefore adds no comma below.
    rest.erase(0, rest.find_first_not_of(' '));
    std::string first = SpokenReference(reference.substr(0, semi), language, canonical);
    // "John 3:16; 1 John 4:8" becomes "John three sixteen, First John four eight". The rest may
    // hold more semicolons, which the inner call splits in turn.
    return rest.empty() ? first : first + ", " + SpokenReference(rest, language, canonical);
  }
  std::string ref(reference);
  while (!ref.empty() && ref.back() == ' ') ref.pop_back();
  // The short form is asked for in English only, since the table of names is keyed by it. If the
  // lookup gives nothing, the reference goes on as written.
  if (english && canonical)
    if (auto c = canonical(ref)) ref = *c;
  // The book: what comes before the first number that follows a blank.
  std::size_t split = std::string::npos;
  // A number counts only if something other than digits and blanks stands before it, which keeps a
  // leading book number with its book. In "1 John 4:8" the split falls at index 7, on the 4.
  for (std::size_t i = 1; i < ref.size(); ++i)
    if (ref[i - 1] == ' ' && IsDigit(ref[i]) && ref.find_first_not_of("0123456789 ") < i) {
      split = i;
      break;
    }
  std::string book = split == std::string::npos ? ref : ref.substr(0, split);
  while (!book.empty() && book.back() == ' ') book.pop_back();
  std::string out = english ? SpokenBook(book) : book;
  // With no chapter the book is the whole answer, as for "Jude".
  if (split == std::string::npos) return out;

  // From here on only numbers and marks are expected: "4:8" in the example above.
  const std::string_view rest = std::string_view(ref).substr(split);
  std::size_t i = 0;
  while (i < rest.size()) {
    char c = rest[i];
    if (IsDigit(c)) {
      std::size_t j = i;
      // Digits stop being added once n reaches 100000, so a long run cannot overflow it; the
      // second loop steps over what remains of the run.
      long n = 0;
      while (j < rest.size() && IsDigit(rest[j]) && n < 100000) n = n * 10 + (rest[j++] - '0');
      while (j < rest.size() && IsDigit(rest[j])) ++j;
      // Each number brings its own blank in front, which is why the words for the marks below end
      // without one.
      out += ' ';
      out += english ? NumberWords(n) : std::to_string(n);
      i = j;
      continue;
    }
    // In English the colon adds no text: "3:16" is simply "three sixteen". Elsewhere a comma parts
    // the two numbers. Characters not listed here are passed through, except blanks, which are
    // dropped.
    if (c == ':' || c == '.')
      out += english ? "" : ",";
    else if (c == '-')
      out += english ? " to" : language.substr(0, 2) == "es" ? " al" : " -";
    else if (c == ',')
      out += english ? " and" : language.substr(0, 2) == "es" ? " y" : ",";
    else if (c != ' ')
      out += c;
    // Reached for marks only; a number has already moved i past its last digit.
    ++i;
  }
  return out;
}

// Keeps a score for each language: one point for each listed word, and two for Spanish for each
// accented letter or opening mark. "Porque de tal manera amó" scores "porque", "de" and the "ó",
// so 4 to 0.
std::string GuessLanguage(std::string_view text) {
  static const std::vector<std::string> spanish = {
      "el", "la",  "los", "las", "de", "del", "que",    "y",    "en",  "por", "para",
      "su", "sus", "con", "se",  "al", "es",  "porque", "como", "una", "un"};
  static const std::vector<std::string> english = {
      "the", "and", "of",  "to",   "that",  "in",  "he", "is",  "for",  "unto",
      "thy", "be",  "his", "with", "shall", "you", "ye", "all", "they", "it"};
  int es = 0, en = 0;
  std::string word;
  // Closes the current word. Each comparison adds 0 or 1, and an empty word matches nothing, so
  // several separators in a row do no harm.
  auto count = [&] {
    for (const auto& w : spanish) es += w == word;
    for (const auto& w : english) en += w == word;
    word.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // á é í ó ú ñ ü ¿ ¡ (and their capitals) are Spanish letters.
      if ((c == 0xC3 || c == 0xC2) && i + 1 < text.size()) {
        // The second UTF-8 bytes of those letters after 0xC3; marks2 holds the ones that follow
        // 0xC2.
        static const std::string marks = "\xA1\xA9\xAD\xB3\xBA\xB1\xBC\x81\x89\x8D\x93\x9A\x91";
        static const std::string marks2 = "\xBF\xA1";
        auto d = text[i + 1];
        if ((c == 0xC3 && marks.find(d) != std::string::npos) ||
            (c == 0xC2 && marks2.find(d) != std::string::npos))
          es += 2;
      }
      // Bytes past ASCII stay in the word, so an accented letter does not cut it into pieces that
      // might match a listed word.
      word += static_cast<char>(c);
    } else if (std::isalpha(c)) {
      word += static_cast<char>(std::tolower(c));
    } else {
      count();
    }
  }
  // The last word may have no separator after it and would otherwise go uncounted.
  count();
  // A tie, and so an empty text too, gives English.
  return es > en ? "es" : "en";
}

}  // namespace kestrane::sound
