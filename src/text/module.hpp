// The program's run-time loaded modules (kestrane-NAME.so): found next to
// the program (a build directory) or in the installed module directory,
// checked against the stamp this program expects before anything of them
// runs, then opened. Any module of the program is loaded through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/problem.hpp"
#include "text/module_abi.h"

namespace kestrane::text {

struct ModuleWanted {
  std::string name;             // "text": the file kestrane-text.so
  std::uint32_t version = 0;    // its interface version
  std::uint32_t tableSize = 0;  // sizeof its table
  std::string uses;             // what it brings, for messages: "Unicode text and HTML"
};

// The module's table, loaded on the first call (later calls give the same
// table, or the same problem). The problem names the file, what was
// expected and how to reinstall.
console::Expected<const void*> LoadModule(const ModuleWanted& wanted);

// Checks the file at `path` without opening it: an ELF shared object of
// this machine, whole (every header, segment and section inside the file),
// carrying the stamp `wanted` and this build's id. Nothing, or the reason.
std::optional<std::string> CheckModuleFile(const std::string& path, const ModuleWanted& wanted);

// The files a module is looked for at, in order.
std::vector<std::string> ModuleCandidates(std::string_view name);

// The tables the engine is built on: from the modules (load_module.cpp) or
// linked into the program (load_direct.cpp, for the tests and tools).
console::Expected<const kestrane_text_table*> TextTableSource();
console::Expected<const kestrane_bible_table*> BibleTableSource();

}  // namespace kestrane::text
