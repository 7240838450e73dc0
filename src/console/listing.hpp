#pragma once

#include <string_view>

#include "console/console.hpp"

namespace kestrane::console {

// Writes at the cursor: the directory's path, the matching entries four to a
// row, then the free space. No match is failure 53 (after the path line).
void ListFiles(Console& con, std::string_view pattern);

}  // namespace kestrane::console
