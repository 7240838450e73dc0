// What the text module (kestrane-text.so) exports: its stamp and its table.
#include "text/engine_parts.hpp"

extern "C" {

__attribute__((
    visibility("default"), used,
    section(KESTRANE_MODULE_SECTION))) extern const kestrane_module_stamp kestrane_module_stamp = {
    KESTRANE_MODULE_MAGIC, "text", KESTRANE_TEXT_INTERFACE, sizeof(kestrane_text_table),
    KESTRANE_MODULE_BUILD_ID};

__attribute__((visibility("default"))) const void* kestrane_module_table() {
  return &kestrane::text::TextTable();
}
}
