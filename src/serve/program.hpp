// A page's program: this same binary, run on a pty of 80 x 25 in the data
// directory, with the arguments the server's command line gave.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrane::serve {

struct Started {
  pid_t pid = -1;
  int master = -1;  // the pty's master side, close-on-exec
};

// Starts `binary` with `arguments` (after its name) on a new pty; throws
// std::system_error when it cannot.
Started StartOnPty(const std::string& binary, const std::vector<std::string>& arguments);

// The program each page runs: the one the server was started by (see
// SetOwnBinary), else this process's own binary, as the kernel knows it.
std::string OwnBinary();
// The server runs as a program of its own, started by `kestrane serve`,
// which names itself here.
void SetOwnBinary(std::string path);

// 128 bits or more from the system's random source, as hex digits.
std::string RandomHex(std::size_t bytes);

}  // namespace kestrane::serve
