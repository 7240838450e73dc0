// What the Bible module (kestrane-bible.so) exports: its stamp and its table.
#include "text/engine_parts.hpp"

extern "C" {

__attribute__((
    visibility("default"), used,
    section(KESTRANE_MODULE_SECTION))) extern const kestrane_module_stamp kestrane_module_stamp = {
    KESTRANE_MODULE_MAGIC, "bible", KESTRANE_BIBLE_INTERFACE, sizeof(kestrane_bible_table),
    KESTRANE_MODULE_BUILD_ID};

__attribute__((visibility("default"))) const void* kestrane_module_table() {
  return &kestrane::text::BibleTable();
}
}
