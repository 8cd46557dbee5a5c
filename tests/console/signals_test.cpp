// The signal helper, with real signals in child processes: the files it was
// given are removed when SIGINT, SIGTERM or SIGHUP ends the program, which
// still ends by that signal; a file it was told to keep stays; a program
// that ignores a signal keeps ignoring it; and a pipe without a reader is a
// failed write, not the end of the program.
#include "console/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "tests/support/test_support.h"

using namespace apriori::console;

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::writeFile;

// Runs `body` in a child process and returns its wait status.
int inChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(RemoveOnEndingSignal, EveryFileGivenIsRemovedAndTheProgramEndsByTheSignal) {
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    writeFile(dir / "a.partial", "half");
    writeFile(dir / "b.partial", "half");
    writeFile(dir / "kept", "whole");
    const int status = inChild([&] {
      removeOnEndingSignal((dir / "a.partial").string());
      removeOnEndingSignal((dir / "b.partial").string());
      keepOnEndingSignal(removeOnEndingSignal((dir / "kept").string()));
      raise(number);
      return 5;  // not reached: the signal ends the program
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << number << ": exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), number);
    EXPECT_FALSE(fs::exists(dir / "a.partial")) << number;
    EXPECT_FALSE(fs::exists(dir / "b.partial")) << number;
    EXPECT_TRUE(fs::exists(dir / "kept")) << number;
  }
}

TEST(RemoveOnEndingSignal, SlotsAreGivenBackAndReused) {
  TempDir dir;
  const int status = inChild([&] {
    // Many more files than slots, one after the other, as a program writes them.
    for (int i = 0; i < 4 * kRemovalSlots; ++i) {
      const int slot = removeOnEndingSignal((dir / std::to_string(i)).string());
      if (slot < 0) return 3;
      keepOnEndingSignal(slot);
    }
    // All at once: the slots run out, and say so.
    int taken = 0;
    while (removeOnEndingSignal((dir / "x").string()) >= 0) ++taken;
    return taken == kRemovalSlots ? 0 : 4;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(RemoveOnEndingSignal, AnIgnoredSignalStaysIgnored) {
  TempDir dir;
  writeFile(dir / "out.partial", "half");
  const int status = inChild([&] {
    signal(SIGHUP, SIG_IGN);
    removeOnEndingSignal((dir / "out.partial").string());
    raise(SIGHUP);
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(dir / "out.partial"));
}

// Once a run is settled (its result put in place), no signal the helper
// handles stops or ends the program, however many arrive, and the files it
// was given stay: the program must be able to report its success.
TEST(StopOnSignal, OnceSettledNoSignalStopsOrEndsTheProgram) {
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    writeFile(dir / "out.partial", "whole");
    const int status = inChild([&] {
      removeOnEndingSignal((dir / "out.partial").string());
      const StopOnSignal stop;
      if (StopOnSignal::settle() != 0) return 3;
      raise(number);
      raise(number);
      raise(number);
      return StopOnSignal::received() == 0 ? 0 : 4;
    });
    ASSERT_TRUE(WIFEXITED(status)) << number << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << number << ": 3 not settled, 4 noted as a stop";
    EXPECT_TRUE(fs::exists(dir / "out.partial")) << number;
  }
}

// A signal before the settling wins: the run is told it was stopped, and a
// second signal still ends the program as before, removing the files.
TEST(StopOnSignal, ASignalBeforeSettlingIsReturnedAndASecondOneEndsTheProgram) {
  for (const int number : {SIGINT, SIGTERM}) {
    TempDir dir;
    writeFile(dir / "out.partial", "half");
    const int status = inChild([&] {
      removeOnEndingSignal((dir / "out.partial").string());
      const StopOnSignal stop;
      raise(number);
      if (StopOnSignal::received() != number) return 3;
      if (StopOnSignal::settle() != number) return 4;
      raise(number);
      return 5;  // not reached
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << number << ": exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), number);
    EXPECT_FALSE(fs::exists(dir / "out.partial")) << number;
  }
}

// A new StopOnSignal opens a new run: the last one's settling does not hold.
TEST(StopOnSignal, ANewOneStartsUnsettled) {
  const int status = inChild([] {
    {
      const StopOnSignal first;
      if (StopOnSignal::settle() != 0) return 3;
    }
    const StopOnSignal second;
    raise(SIGINT);
    return StopOnSignal::received() == SIGINT && StopOnSignal::settle() == SIGINT ? 0 : 4;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The write a program makes after its reader has gone: EPIPE, reported.
int writeToAPipeWithoutReader() {
  int fds[2];
  if (pipe(fds) != 0) return 3;
  close(fds[0]);
  errno = 0;
  const ssize_t n = write(fds[1], "x", 1);
  return n < 0 && errno == EPIPE ? 0 : 4;
}

TEST(BrokenPipes, WithoutTheHelperTheProgramEndsSilentlyWithIt) {
  const int status = inChild([] {
    signal(SIGPIPE, SIG_DFL);
    return writeToAPipeWithoutReader();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

TEST(BrokenPipes, ReportedTheWriteFailsWithEpipeAndTheProgramGoesOn) {
  const int status = inChild([] {
    signal(SIGPIPE, SIG_DFL);
    reportBrokenPipes();
    return writeToAPipeWithoutReader();
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(BrokenPipes, AScopeRestoresTheActionBefore) {
  const int status = inChild([] {
    signal(SIGPIPE, SIG_DFL);
    {
      const BrokenPipesReported reported;
      if (writeToAPipeWithoutReader() != 0) return 3;
    }
    writeToAPipeWithoutReader();  // SIGPIPE again, by default
    return 4;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

}  // namespace
