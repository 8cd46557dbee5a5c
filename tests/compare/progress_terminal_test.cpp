// The progress line of apriori-compare: shown on standard error when it is a
// terminal (here a pseudo-terminal), rewritten in place and erased at the
// end; standard output (the table) never carries it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "tests/support/test_support.h"
#include "tools/generator/transaction_generator.h"

using namespace apriori::tools;

namespace {

using test_support::TempDir;

const std::string kCompare = APRIORI_BIN_DIR "/apriori-compare";

struct TerminalRun {
  int exitCode = -1;
  std::string terminal;  // what reached the pseudo-terminal (standard error)
  std::string stdoutText;
};

// Runs apriori-compare with standard error on a pseudo-terminal and standard output on a pipe.
TerminalRun runOnTerminal(const TempDir& dir, const std::vector<std::string>& args) {
  TerminalRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(kCompare.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kCompare.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  pollfd fds[2] = {{master, POLLIN, 0}, {out[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.terminal, &run.stdoutText};
  int open = 2;
  while (open > 0 && poll(fds, 2, 120000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        // End of file, or EIO from the terminal once the program has gone.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(AprioriCompareTerminal, ProgressLineOnTheTerminalOnlyAndErasedAtTheEnd) {
  TempDir dir;
  BasketConfig config;
  config.numTransactions = 100;
  config.numItems = 20;
  config.avgTransactionSize = 5;
  std::ostringstream data;
  generateBaskets(config, data);
  test_support::writeFile(dir / "b.txt", data.str());

  const TerminalRun run =
      runOnTerminal(dir, {"b.txt", "-s", "10", "-d", "serial,per-level", "-t", "1,2", "-r", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.terminal;
  // 3 configurations x (warm-up + 2): runs 1 to 9, each painted over the last.
  for (int n = 1; n <= 9; ++n) {
    const std::string line = "\rapriori-compare: run " + std::to_string(n) + "/9: ";
    EXPECT_NE(run.terminal.find(line), std::string::npos) << n << ": " << run.terminal;
  }
  // The shared display: the run, then its own elapsed time.
  EXPECT_NE(run.terminal.find("per-level, 2 threads, repetition 2 | "), std::string::npos);
  // The last thing on the terminal about the progress is its erasure.
  const std::size_t last = run.terminal.rfind("apriori-compare: run ");
  EXPECT_NE(run.terminal.find("\r\x1b[K", last), std::string::npos) << run.terminal;
  // The table stays clean.
  EXPECT_EQ(run.stdoutText.find('\r'), std::string::npos);
  EXPECT_EQ(run.stdoutText.find("run 1/9"), std::string::npos);
  EXPECT_NE(run.stdoutText.find("per-level"), std::string::npos) << run.stdoutText;
}

}  // namespace
