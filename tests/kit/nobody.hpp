// Running as an unprivileged user, uid and gid 65534: root may write a file
// whatever its mode, so the tests of read-only files give root up first.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrane::testkit {

inline constexpr int kNobody = 65534;

// Gives up root in this process for good; true when the process now runs
// unprivileged (at once when it was not root).
inline bool BecomeNobody() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

// Runs `body` unprivileged in a child process; its result is the child's
// exit code (99 when root could not be given up, 98 when `body` threw).
template <class F>
int AsNobody(F&& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!BecomeNobody()) ::_exit(99);
    int rc = 98;
    try {
      rc = body();
    } catch (...) {
    }
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kestrane::testkit
