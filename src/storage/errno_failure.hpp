// What the system's error numbers mean to the program: its numbered failures.
#pragma once

#include <string>
#include <string_view>

namespace kestrane::console {

// The failure number for an errno value (ENOENT 53, EACCES 70, ENOSPC 61, ...).
int FailureForErrno(int err);

// The same for an operation on `path`: a missing file is 53 only where its
// directory exists; a name whose directory part is missing is 76.
int FailureForPath(int err, const std::string& path);

// Raises the failure for `err` on the file `name` (at `path`, when given),
// with what the system said as the detail.
[[noreturn]] void RaiseErrno(int err, std::string_view what, std::string_view name,
                             const std::string& path = {});

}  // namespace kestrane::console
