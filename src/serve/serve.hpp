// `kestrane serve`: the program in a browser page. An HTTP and WebSocket
// server on the data directory; every page opened runs its own program on
// a pty of its own. A program of its own (kestrane-serve): it uses the
// terminal library, Boost.Beast and OpenSSL, and runs the drill program on
// the pty rather than linking it.
#pragma once

namespace kestrane::serve {

// argv[1] is "serve". Returns the exit status.
int RunServe(int argc, char** argv);

}  // namespace kestrane::serve
