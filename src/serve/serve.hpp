// `kestrane serve`: the program in a browser page. An HTTP and WebSocket
// server on the data directory; every page opened runs its own program on
// a pty of its own.
#pragma once

namespace kestrane::serve {

// argv[1] is "serve". Returns the exit status.
int RunServe(int argc, char** argv);

}  // namespace kestrane::serve
