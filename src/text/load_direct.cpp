// The tables linked into the program itself (the tests and tools).
#include "text/engine_parts.hpp"
#include "text/module.hpp"

namespace kestrane::text {

const kestrane_text_table* TextTableSource(std::string&) {
  return &TextTable();
}

const kestrane_bible_table* BibleTableSource(std::string&) {
  return &BibleTable();
}

}  // namespace kestrane::text
