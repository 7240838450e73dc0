// Text through ICU: UTF-8 checks, Windows-1252, and the way into code page 437
// with transliteration for what the code page lacks.
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdio>
#include <memory>

#include "base/cp437.hpp"
#include "text/engine_parts.hpp"

namespace kestrane::text {

namespace {

std::string CodePoint(UChar32 cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

std::string Utf8Of(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The ICU converter for code page 437, stopping at what it cannot map.
UConverter* Cp437Converter() {
  static UConverter* converter = [] {
    UErrorCode e = U_ZERO_ERROR;
    UConverter* c = ucnv_open("ibm-437", &e);
    if (U_FAILURE(e)) return static_cast<UConverter*>(nullptr);
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
    ucnv_setFallback(c, false);
    return c;
  }();
  return converter;
}

icu::Transliterator* ToLatin() {
  static std::unique_ptr<icu::Transliterator> t = [] {
    UErrorCode e = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, e));
    if (U_FAILURE(e)) made.reset();
    return made;
  }();
  return t.get();
}

// The code page 437 byte of one code point: ICU's table, then the program's
// own screen forms of the control codes and the few glyphs ICU leaves out.
std::optional<char> ByteOf(UChar32 cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  if (UConverter* c = Cp437Converter()) {
    UChar units[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(units, n, cp);
    char out[4];
    UErrorCode e = U_ZERO_ERROR;
    ucnv_resetFromUnicode(c);
    int32_t len = ucnv_fromUChars(c, out, sizeof out, units, n, &e);
    if (U_SUCCESS(e) && len == 1) return out[0];
  }
  if (auto b = console::UnicodeToCp437(static_cast<char32_t>(cp))) return static_cast<char>(*b);
  return std::nullopt;
}

bool InWord(UChar32 cp) {
  return u_isalpha(cp) || u_charType(cp) == U_NON_SPACING_MARK ||
         u_charType(cp) == U_COMBINING_SPACING_MARK;
}

bool IsPunctuation(UChar32 cp) {
  switch (u_charType(cp)) {
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_CONNECTOR_PUNCTUATION:
      return true;
    default:
      return false;
  }
}

// Latin letters for a piece of text, if they all have bytes.
std::optional<std::string> Transliterated(const icu::UnicodeString& piece) {
  icu::Transliterator* t = ToLatin();
  if (!t) return std::nullopt;
  icu::UnicodeString latin(piece);
  t->transliterate(latin);
  std::string out;
  for (int32_t i = 0; i < latin.length();) {
    UChar32 cp = latin.char32At(i);
    i += U16_LENGTH(cp);
    auto b = ByteOf(cp);
    if (!b || cp < 0x20) return std::nullopt;
    out += *b;
  }
  return out;
}

}  // namespace

bool IsUtf8(std::string_view bytes) {
  UErrorCode e = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &e);
  return e == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(e) || e == U_STRING_NOT_TERMINATED_WARNING;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  UErrorCode e = U_ZERO_ERROR;
  UConverter* c = ucnv_open("windows-1252", &e);
  if (U_FAILURE(e)) return std::string(bytes);
  icu::UnicodeString u(bytes.data(), static_cast<int32_t>(bytes.size()), c, e);
  ucnv_close(c);
  return Utf8Of(u);
}

std::optional<std::string> ToCp437(std::string_view utf8, std::string& out,
                                   std::vector<Approximation>& approximated) {
  out.clear();
  bool plain = true;
  for (char ch : utf8) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || c < 0x20 || c == 0x7F) {
      plain = false;
      break;
    }
  }
  if (plain) {
    out.assign(utf8);
    return std::nullopt;
  }
  if (!IsUtf8(utf8)) return "the text is not valid UTF-8";
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  UErrorCode e = U_ZERO_ERROR;
  if (const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(e); U_SUCCESS(e)) {
    icu::UnicodeString composed = nfc->normalize(text, e);
    if (U_SUCCESS(e)) text = composed;
  }

  for (int32_t i = 0; i < text.length();) {
    UChar32 cp = text.char32At(i);
    int32_t next = i + U16_LENGTH(cp);
    if (cp == '\t' || (u_charType(cp) == U_SPACE_SEPARATOR && cp != 0xA0)) {
      out += ' ';  // a no-break space keeps its own byte
    } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      return "it holds the control character " + CodePoint(cp);
    } else if (u_charType(cp) == U_FORMAT_CHAR) {
      // zero-width blanks and joiners, soft hyphens, byte-order marks
    } else if (auto b = ByteOf(cp); b && !InWord(cp)) {
      out += *b;
    } else if (InWord(cp)) {
      // A word is written in code page 437 when all its letters are, and
      // transliterated as a whole when any is not.
      int32_t end = i;
      bool whole = true;
      while (end < text.length()) {
        UChar32 c = text.char32At(end);
        if (!InWord(c)) break;
        if (!ByteOf(c)) whole = false;
        end += U16_LENGTH(c);
      }
      icu::UnicodeString word(text, i, end - i);
      if (whole) {
        for (int32_t k = 0; k < word.length();) {
          UChar32 c = word.char32At(k);
          out += *ByteOf(c);
          k += U16_LENGTH(c);
        }
      } else {
        auto latin = Transliterated(word);
        if (!latin || latin->empty())
          return "the word \"" + Utf8Of(word) + "\" has no form in code page 437";
        out += *latin;
        approximated.push_back({Utf8Of(word), *latin});
      }
      next = end;
    } else {
      icu::UnicodeString one(cp);
      auto latin = Transliterated(one);
      if (!latin || latin->empty())
        return "the character \"" + Utf8Of(one) + "\" (" + CodePoint(cp) +
               ") has no form in code page 437";
      out += *latin;
      // Typographic quotes, dashes and dots take their plain forms silently.
      if (!IsPunctuation(cp)) approximated.push_back({Utf8Of(one), *latin});
    }
    i = next;
  }
  return std::nullopt;
}

}  // namespace kestrane::text
