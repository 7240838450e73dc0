// Running as an unprivileged user, uid and gid 65534: root may write a file
// whatever its mode, so the tests of read-only files give root up first.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "testkit.hpp"

namespace kestrane::testkit {

inline constexpr int kNobody = 65534;

// Gives up root in this process for good to become `uid` (its own group,
// no others); true when it worked.
inline bool BecomeUser(int uid) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 &&
         ::setresuid(uid, uid, uid) == 0;
}

// Gives up root in this process for good; true when the process now runs
// unprivileged (at once when it was not root).
inline bool BecomeNobody() {
  return ::geteuid() != 0 || BecomeUser(kNobody);
}

// Runs `body` in a child process as `uid` (unprivileged by default: 65534,
// or the user the process is when it is not root); its result is the
// child's exit code (99 when root could not be given up, 98 when `body`
// threw).
template <class F>
int AsUser(F&& body, int uid = kNobody) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (uid == kNobody ? !BecomeNobody() : !BecomeUser(uid)) ::_exit(99);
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

// Runs `body` unprivileged in a child process, as AsUser.
template <class F>
int AsNobody(F&& body) {
  return AsUser(std::forward<F>(body));
}

// Nothing when uid 65534 can reach (enter every folder of, and read) `path`;
// otherwise the reason, for the test to fail or skip with.
inline std::optional<std::string> NobodyCannotReach(const std::string& path) {
  if (AsNobody([&] { return ::access(path.c_str(), R_OK) == 0 ? 0 : 1; }) == 0) return std::nullopt;
  return "uid 65534 cannot reach " + path +
         " (a folder above it is closed to other users); set TMPDIR to a folder anyone may enter";
}

// A copy of the file at `from` that any user may run, in a folder of its own
// under the temporary directory: what a test runs as another user, when the
// checkout it was built in (a home directory, a mktemp -d) is closed to others.
struct CopyForNobody {
  TempDir dir;
  std::string path;
  explicit CopyForNobody(const std::string& from)
      : path(dir.Path(std::filesystem::path(from).filename().string())) {
    std::filesystem::copy_file(from, path);
    ::chmod(dir.path.c_str(), 0755);
    ::chmod(path.c_str(), 0755);
  }
};

}  // namespace kestrane::testkit
