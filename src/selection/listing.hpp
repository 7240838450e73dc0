// The files on disk that a pattern matches, listed on the console four to a
// row with the free space after them: the PAK selection and the editor show it.
#pragma once

#include <string_view>

#include "console/console.hpp"
#include "storage/files.hpp"

namespace kestrane::console {

// Writes at the cursor: the directory's path, the matching entries four to a
// row, then the free space. No match is failure 53 (after the path line).
void ListFiles(Console& con, std::string_view pattern);

// The listing entry for one name: 18 columns, the name split at its dot as
// 8 + 4 characters; a longer name is shown whole and the entry grows.
std::string FormatListingEntry(const DirectoryEntry& entry);

}  // namespace kestrane::console
