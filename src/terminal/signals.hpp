// The signals the real program answers. Handlers only note the signal and
// wake the key wait through a pipe; the program itself decides when to stop,
// so a file write in progress is finished and the terminal is restored.
#pragma once

namespace kestrane::terminal {

// Installs the handlers for SIGTERM, SIGHUP, SIGINT, every other signal
// whose default ends the process, SIGWINCH and SIGCONT, ignores SIGPIPE and
// SIGXFSZ, and sets up the crash handlers. Call before curses starts.
void InstallSignalHandlers();

// For the command-line commands: a reader that went away (a closed standard
// error, `| head`) shows as EPIPE on the write, never as a killed process.
void IgnoreBrokenPipes();

// Once the terminal is restored: a program ended by a signal other than
// SIGTERM, SIGHUP or SIGINT (which end it with status 128 + signal) ends
// with that signal's own status, as if it had not been caught. Returns for
// those three and for 0.
void EndAsSignalled(int sig);

// Called by the crash handlers before the signal takes its course, so a
// crashed program still leaves the terminal usable.
void SetCrashCleanup(void (*cleanup)());

// The descriptor that becomes readable when a signal arrives.
int WakeDescriptor();
void DrainWake();

// The last terminating signal received, or 0.
int PendingSignal();
// Throws console::Terminated for a pending termination signal.
void ThrowIfTerminated();
// True once after each window-size change.
bool TakeResize();
// True once after the process was continued (SIGCONT, after a stop).
bool TakeContinue();

}  // namespace kestrane::terminal
