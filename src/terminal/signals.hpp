// The signals the real program answers. Handlers only note the signal and
// wake the key wait through a pipe; the program itself decides when to stop,
// so a file write in progress is finished and the terminal is restored.
#pragma once

namespace kestrane::terminal {

// Installs the handlers for SIGTERM, SIGHUP, SIGINT and SIGWINCH, ignores
// SIGPIPE and SIGXFSZ, and sets up the crash handlers. Call before curses
// starts: it only installs its own handlers where it finds the defaults.
void InstallSignalHandlers();

// Called by the crash handlers before the signal takes its course, so a
// crashed program still leaves the terminal usable.
void SetCrashCleanup(void (*cleanup)());

// The descriptor that becomes readable when a signal arrives.
int WakeDescriptor();
void DrainWake();

// The last of SIGTERM, SIGHUP or SIGINT received, or 0.
int PendingSignal();
// Throws console::Terminated for a pending termination signal.
void ThrowIfTerminated();
// True once after each window-size change.
bool TakeResize();

}  // namespace kestrane::terminal
