// The tables linked into the program itself (the tests and tools).
#include "text/engine_parts.hpp"
#include "text/module.hpp"

namespace kestrane::text {

console::Expected<const kestrane_text_table*> TextTableSource() {
  return &TextTable();
}

console::Expected<const kestrane_bible_table*> BibleTableSource() {
  return &BibleTable();
}

}  // namespace kestrane::text
