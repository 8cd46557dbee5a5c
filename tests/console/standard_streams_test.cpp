// The guard of the standard streams, in child processes whose streams are
// really closed: it says which were closed, fills each with /dev/null so
// that the next file opened does not take its number, and leaves a closed
// standard output unwritable.
#include "console/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

using namespace apriori::console;

namespace {

struct Case {
  bool closeInput, closeOutput, closeError;
};

// The child's exit status: 0 when everything held, otherwise which check failed.
int guardInChild(const Case& c) {
  const pid_t child = fork();
  if (child == 0) {
    if (c.closeInput) close(STDIN_FILENO);
    if (c.closeOutput) close(STDOUT_FILENO);
    if (c.closeError) close(STDERR_FILENO);
    const ClosedStreams closed = holdClosedStandardStreams();
    if (closed.input != c.closeInput || closed.output != c.closeOutput ||
        closed.error != c.closeError) {
      _exit(3);
    }
    for (int fd = 0; fd <= 2; ++fd) {
      if (fcntl(fd, F_GETFD) == -1) _exit(4);
    }
    // The next file takes a number above the standard streams.
    const int next = open("/dev/null", O_RDONLY);
    if (next <= STDERR_FILENO) _exit(5);
    if (c.closeOutput) {
      errno = 0;
      if (write(STDOUT_FILENO, "x", 1) != -1 || errno != EBADF) _exit(6);
    }
    if (c.closeError && write(STDERR_FILENO, "x", 1) != 1) _exit(7);
    char byte;
    if (c.closeInput && read(STDIN_FILENO, &byte, 1) != 0) _exit(8);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(HoldClosedStandardStreams, EveryCombinationOfClosedStreams) {
  for (int mask = 0; mask < 8; ++mask) {
    const Case c{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
    EXPECT_EQ(guardInChild(c), 0) << "closed: input " << c.closeInput << ", output "
                                  << c.closeOutput << ", error " << c.closeError;
  }
}

}  // namespace
