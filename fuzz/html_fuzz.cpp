// HTML fields to text: any bytes give text in bounded time and memory (run
// with -rss_limit_mb), never more lines than the field could make.
#include <string_view>

#include "fuzz.hpp"
#include "text/engine_parts.hpp"

using namespace kestrane;

KESTRANE_FUZZ_TARGET(html) {
  std::string_view html(reinterpret_cast<const char*>(data), size);
  std::string text = text::HtmlToText(html);
  // Every character of the text comes from the field, or is a line end a
  // tag made; nothing grows past what the field spells out.
  FUZZ_CHECK(text.size() <= 4 * html.size() + 8);
}
