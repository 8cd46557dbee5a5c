#include "bench/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

}  // namespace

bool standardStreamsUsable() {
  const bool outputClosed = isClosed(STDOUT_FILENO);
  // open() returns the lowest free descriptor, so going up from 0 fills each hole in turn.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (isClosed(fd) && ::open("/dev/null", O_RDWR) != fd) return false;
  }
  if (outputClosed) {
    std::fputs("apriori-bench: standard output is closed, so the questions cannot be shown\n",
               stderr);
    return false;
  }
  return true;
}
