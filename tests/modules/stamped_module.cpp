// Modules that the program must refuse, built by the tests: a stamp of
// another interface version, size or build (STAMP_VERSION, STAMP_SIZE,
// STAMP_BUILD_ID), or none at all (NO_STAMP: a library of some other
// program, like a module left from before the stamp). Each ends the process
// with exit code 77 the moment any of its code runs.
#include <unistd.h>

#include "text/module_abi.h"

extern "C" {

#ifndef NO_STAMP
__attribute__((
    visibility("default"), used,
    section(KESTRANE_MODULE_SECTION))) extern const kestrane_module_stamp kestrane_module_stamp = {
    KESTRANE_MODULE_MAGIC, "text", STAMP_VERSION, STAMP_SIZE, STAMP_BUILD_ID};
#endif

__attribute__((visibility("default"))) const void* kestrane_module_table() {
  ::_exit(77);
}

__attribute__((visibility("default"))) const void* kestrane_text_engine() {
  ::_exit(77);
}

__attribute__((constructor)) static void Loaded() {
  ::_exit(77);
}
}
