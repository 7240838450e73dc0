// The commands' standard streams keep the order of what is written through
// them and through C's stdio, as std::cout and std::cerr do: an error is
// written at once, after the output waiting before it.
#include "cli/standard_streams.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace kestrane::cli {
namespace {

// What a child writes with its standard output and error on one pipe.
template <class F>
std::string Written(F write) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    write();
    std::fflush(stdout);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

TEST(StandardStreams, KeepTheirOrderWithStdioAndWriteErrorsAtOnce) {
  EXPECT_EQ(Written([] {
              StandardOutput() << "out 1 ";
              std::printf("printf 2 ");
              StandardError() << "err 3 ";
              StandardOutput() << "out 4" << '\n';
            }),
            "out 1 printf 2 err 3 out 4\n");
  // An error while the output is still held in stdio's buffer comes after it.
  EXPECT_EQ(Written([] {
              StandardOutput() << "held";
              StandardError() << " then the error";
              ::_exit(0);  // nothing flushed after this
            }),
            "held then the error");
}

}  // namespace
}  // namespace kestrane::cli
