// apriori-mine on a real pseudo-terminal: its progress line goes to standard
// error on a terminal, but never while the results themselves go to a
// terminal, where it would be drawn into them. A slow reader (the test
// stops reading for a while) makes the run last past the line's delay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/tools/apriori_mine_fixture.h"

namespace apriori_mine_test {
namespace {

using Clock = std::chrono::steady_clock;

struct TerminalRun {
  int exitCode = -1;
  std::string terminal;    // what reached the pseudo-terminal, line ends as the program wrote them
  std::string stdoutText;  // standard output when it is a pipe
};

// Where the itemsets go: the terminal or the pipe.
enum class Results { kTerminal, kPipe };

constexpr std::chrono::milliseconds kStall{1600};

// Runs apriori-mine with standard error (and standard output, unless
// `stdoutToPipe`) on a pseudo-terminal. Once the itemsets start to arrive
// where `results` says, that is not read for a while, so that the run
// waits on its writes past the progress line's delay.
TerminalRun runOnTerminal(const TempDir& dir, const std::vector<std::string>& args,
                          bool stdoutToPipe, Results results) {
  TerminalRun run;
  int out[2] = {-1, -1};
  if (stdoutToPipe && pipe(out) != 0) return run;
  termios raw{};
  cfmakeraw(&raw);  // line ends as written: no \n to \r\n
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    if (stdoutToPipe) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
    }
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kProgram.c_str(), argv.data());
    _exit(127);
  }
  if (stdoutToPipe) close(out[1]);
  pollfd fds[2] = {{master, POLLIN, 0}, {stdoutToPipe ? out[0] : -1, POLLIN, 0}};
  std::string* sinks[2] = {&run.terminal, &run.stdoutText};
  const int slow = results == Results::kPipe ? 1 : 0;
  Clock::time_point stallUntil{};
  bool stalled = false;
  for (;;) {
    const bool waiting = Clock::now() < stallUntil;
    pollfd ask[2] = {fds[0], fds[1]};
    if (waiting) ask[slow].fd = -1;
    if (ask[0].fd < 0 && ask[1].fd < 0 && !waiting) break;
    if (poll(ask, 2, 100) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (ask[i].fd < 0 || ask[i].revents == 0) continue;
      char buffer[1 << 16];
      const ssize_t n = read(ask[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
        if (i == slow && !stalled) {
          stalled = true;
          stallUntil = Clock::now() + kStall;
        }
      } else {
        // End of file, or EIO from the terminal once the program has gone.
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class AprioriMineTerminal : public AprioriMine {
 protected:
  void SetUp() override {
    AprioriMine::SetUp();
    writeDense("dense.txt", 1500, 40, 0.8, 3);
    // About 15 MB of itemsets, far more than a terminal or a pipe holds.
    ASSERT_TRUE(exitedWith(run({"dense.txt", "--support", "450", "-o", "expected.txt"}), 0));
    expected = readFile(dir / "expected.txt");
    ASSERT_GT(expected.size(), 4u << 20);
  }

  const std::vector<std::string> args{"dense.txt", "--support", "450", "--threads", "2"};
  std::string expected;
};

// The itemsets on the same terminal as standard error: not a byte of the
// progress line among them. It used to be painted into them.
TEST_F(AprioriMineTerminal, NoProgressLineAmongItemsetsWrittenToTheTerminal) {
  const TerminalRun run = runOnTerminal(dir, args, false, Results::kTerminal);
  ASSERT_EQ(run.exitCode, 0) << run.terminal.substr(0, 300);
  EXPECT_EQ(run.terminal.find("apriori-mine"), std::string::npos);
  EXPECT_EQ(run.terminal.find('\r'), std::string::npos);
  EXPECT_TRUE(run.terminal == expected)
      << run.terminal.size() << " bytes on the terminal, " << expected.size() << " expected";
}

// -o naming the terminal (its controlling terminal, /dev/tty) is the same.
TEST_F(AprioriMineTerminal, NoProgressLineWhenTheOutputFileIsTheTerminal) {
  std::vector<std::string> toTerminal = args;
  toTerminal.insert(toTerminal.end(), {"-o", "/dev/tty"});
  const TerminalRun run = runOnTerminal(dir, toTerminal, true, Results::kTerminal);
  ASSERT_EQ(run.exitCode, 0) << run.terminal.substr(0, 300);
  EXPECT_EQ(run.terminal.find("apriori-mine"), std::string::npos);
  EXPECT_TRUE(run.terminal == expected)
      << run.terminal.size() << " bytes on the terminal, " << expected.size() << " expected";
  EXPECT_EQ(run.stdoutText, "");
}

// The itemsets on a pipe (slow to read): the line is shown on the terminal,
// and erased at the end, as before.
TEST_F(AprioriMineTerminal, TheProgressLineIsShownWhenTheItemsetsGoElsewhere) {
  const TerminalRun run = runOnTerminal(dir, args, true, Results::kPipe);
  ASSERT_EQ(run.exitCode, 0) << run.terminal.substr(0, 300);
  const std::size_t line = run.terminal.find("\rapriori-mine: ");
  EXPECT_NE(line, std::string::npos) << run.terminal;
  EXPECT_NE(run.terminal.find("\r\x1b[K", line), std::string::npos) << run.terminal;
  EXPECT_TRUE(run.stdoutText == expected)
      << run.stdoutText.size() << " bytes on the pipe, " << expected.size() << " expected";
}

// Rules have a progress line of their own: the rules so far and where the
// generator is among the itemsets. It used to read "writing | 2.0 s" alone.
TEST_F(AprioriMineTerminal, TheProgressLineOfRulesCountsThemAndTheItemsets) {
  std::vector<std::string> rules = args;
  rules.insert(rules.end(), {"--rules", "--confidence", "0.8"});
  const TerminalRun run = runOnTerminal(dir, rules, true, Results::kPipe);
  ASSERT_EQ(run.exitCode, 0) << run.terminal.substr(0, 300);
  const std::size_t line = run.terminal.find("\rapriori-mine: writing | ");
  ASSERT_NE(line, std::string::npos) << run.terminal;
  const std::string painted = run.terminal.substr(line, run.terminal.find('\r', line + 1) - line);
  EXPECT_NE(painted.find(" rules, itemset "), std::string::npos) << painted;
  // Of every frequent itemset: the lines of the itemset output.
  const auto itemsets = std::count(expected.begin(), expected.end(), '\n');
  EXPECT_NE(painted.find(" of " + std::to_string(itemsets) + " | "), std::string::npos) << painted;
  EXPECT_GT(run.stdoutText.size(), 1u << 20);
}

}  // namespace
}  // namespace apriori_mine_test
