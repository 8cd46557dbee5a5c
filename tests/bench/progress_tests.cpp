// The progress line of apriori-bench: the level text it adds to the shared
// display (console/), and the built program with its streams on a real
// pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/level_progress.h"
#include "console/progress_display.h"
#include "tests/support/test_support.h"
#include "tools/generator/transaction_generator.h"

using namespace apriori::console;
using namespace apriori::mining;
using namespace apriori::bench;
using namespace apriori::tools;

namespace {

using namespace std::chrono_literals;
using test_support::TempDir;

const std::string kErase = std::string(kLineStart) + kEraseToEnd;

// ---------------------------------------------------------------- the text

struct LevelCase {
  ProgressSnapshot snapshot;
  const char* expected;
};

TEST(LevelProgress, NamesTheLevelAndHowManyOfItsItemsOrCandidatesAreCounted) {
  const LevelCase cases[] = {
      // Loading, or a run before its first level: no level part.
      {{0, 0, 0}, ""},
      {{1, 40, 10}, "level 1: 10/40 items (25%)"},
      {{2, 4950, 120}, "level 2: 120/4950 candidates (2%)"},
      // An empty level has no percentage.
      {{3, 0, 0}, "level 3: 0/0 candidates"},
      // The three numbers are read separately: a count left over from a
      // larger level is held to the level's size, a negative one to 0.
      {{2, 10, 25}, "level 2: 10/10 candidates (100%)"},
      {{2, 10, -1}, "level 2: 0/10 candidates (0%)"},
  };
  for (const LevelCase& c : cases) EXPECT_EQ(describeLevel(c.snapshot), c.expected);
}

TEST(LevelProgress, ASnapshotReadsWhatTheMinerStored) {
  MiningProgress progress;
  progress.startLevel(2, 100);
  progress.setCounted(40);
  const ProgressSnapshot snapshot = snapshotOf(progress);
  EXPECT_EQ(snapshot.level, 2);
  EXPECT_EQ(snapshot.levelSize, 100);
  EXPECT_EQ(snapshot.counted, 40);
}

// ---------------------------------------- the program on a pseudo-terminal

struct TerminalRun {
  int exitCode = -1;
  std::string terminal;  // everything written to the pseudo-terminal
  std::string stdoutPipe;
  std::string stderrPipe;
};

// Runs `program` in `workDir` with `input` on a pipe as standard input, and
// standard output and error each on the pseudo-terminal or on a pipe.
TerminalRun runWithTerminal(const std::string& program, const std::string& input,
                            const std::filesystem::path& workDir, bool stdoutOnTerminal,
                            bool stderrOnTerminal, int columns) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 40;
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0)
    throw std::runtime_error("pipe");

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(stdoutOnTerminal ? slave : outPipe[1], 1);
    dup2(stderrOnTerminal ? slave : errPipe[1], 2);
    for (int fd :
         {master, slave, inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
      close(fd);
    }
    if (chdir(workDir.c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  signal(SIGPIPE, SIG_IGN);
  // The answers fit in the pipe's buffer.
  if (write(inPipe[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("short write of the answers");
  }
  close(inPipe[1]);

  TerminalRun run;
  struct Source {
    int fd;
    std::string* text;
    bool open;
  } sources[] = {{master, &run.terminal, true},
                 {outPipe[0], &run.stdoutPipe, true},
                 {errPipe[0], &run.stderrPipe, true}};
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  for (;;) {
    pollfd fds[3];
    Source* polled[3];
    nfds_t n = 0;
    for (Source& source : sources) {
      if (!source.open) continue;
      fds[n] = {source.fd, POLLIN, 0};
      polled[n++] = &source;
    }
    if (n == 0) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, n, 1000) <= 0) continue;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      // The terminal's master reports EIO once no one holds the other side.
      if (r <= 0) {
        polled[i]->open = false;
      } else {
        polled[i]->text->append(buffer, static_cast<std::size_t>(r));
      }
    }
  }
  for (Source& source : sources) close(source.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

// The terminal turns "\n" into "\r\n" on output.
std::string asTerminalShowsIt(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

// The progress lines: each runs from a carriage return to the erase sequence
// without a line end in between (an erase alone is an empty one).
std::vector<std::string> progressLines(const std::string& terminal) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while ((at = terminal.find(kLineStart, at)) != std::string::npos) {
    const std::size_t end = terminal.find(kEraseToEnd, at);
    if (end == std::string::npos) break;
    const std::string inside = terminal.substr(at + 1, end - at - 1);
    if (inside.find('\n') == std::string::npos && inside.find('\r') == std::string::npos) {
      lines.push_back(inside);
      at = end;
    } else {
      ++at;
    }
  }
  return lines;
}

std::string withoutProgress(const std::string& terminal) {
  std::string rest = terminal;
  for (const std::string& line : progressLines(terminal)) {
    const std::string whole = kLineStart + line + kEraseToEnd;
    const std::size_t at = rest.find(whole);
    if (at != std::string::npos) rest.erase(at, whole.size());
  }
  return rest;
}

// The summary table that follows a pass on a terminal's standard error: from
// its first line to the line saying where the rows are.
std::string summaryOf(const std::string& terminal) {
  const std::size_t at = terminal.find("apriori-bench: dense.txt, ");
  if (at == std::string::npos) return {};
  const std::size_t where = terminal.find("rows in ", at);
  if (where == std::string::npos) return {};
  return terminal.substr(at, terminal.find('\n', where) + 1 - at);
}

std::string withoutSummary(const std::string& terminal) {
  std::string rest = terminal;
  const std::string summary = summaryOf(terminal);
  if (!summary.empty()) rest.erase(rest.find(summary), summary.size());
  return rest;
}

bool anyLineContains(const std::vector<std::string>& lines, const std::string& needle) {
  for (const std::string& line : lines) {
    if (line.find(needle) != std::string::npos) return true;
  }
  return false;
}

const std::string kProgram = std::string(APRIORI_BIN_DIR) + "/apriori-bench";

// Dense data whose parallel run lasts about a second on this kind of machine,
// so that several repaints fall inside it: few regions (12 items and 66 pairs,
// none of them frequent) of many transactions each, which keeps the time
// steady when the machine is busy with other work.
class ProgressOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream out(dir_ / "dense.txt");
    generateDense(100000, 12, 0.3, 11, out);
  }
  const std::string answers_ = "dense.txt\n100000\n12\n3\n%10\nn\n";
  TempDir dir_;
};

struct StreamCase {
  const char* name;
  bool stdoutOnTerminal;
  bool stderrOnTerminal;
};

TEST_F(ProgressOnTerminal, ShownOnlyWhenStandardErrorIsATerminalAndStandardOutputIsUnchanged) {
  // The reference: every stream a pipe, as in CI; then no progress at all.
  const test_support::RunResult piped =
      test_support::runProgram(kProgram, {}, answers_, dir_.path());
  ASSERT_EQ(piped.exitCode, 0) << piped.stderrText;
  EXPECT_EQ(piped.stderrText, "");
  ASSERT_NE(piped.stdoutText.find("Continue? (Y/N): "), std::string::npos);

  const StreamCase cases[] = {
      {"stdout and stderr on the terminal", true, true},
      {"stderr on the terminal", false, true},
      {"stdout on the terminal", true, false},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalRun run = runWithTerminal(kProgram, answers_, dir_.path(), c.stdoutOnTerminal,
                                            c.stderrOnTerminal, 200);
    ASSERT_EQ(run.exitCode, 0) << run.stderrPipe;
    const std::vector<std::string> lines = progressLines(run.terminal);
    const std::string dialogue =
        c.stdoutOnTerminal ? withoutProgress(withoutSummary(run.terminal)) : run.stdoutPipe;
    EXPECT_EQ(dialogue,
              c.stdoutOnTerminal ? asTerminalShowsIt(piped.stdoutText) : piped.stdoutText);
    if (!c.stderrOnTerminal) {
      EXPECT_EQ(run.stderrPipe, "");
      EXPECT_TRUE(lines.empty()) << run.terminal;
      continue;
    }
    EXPECT_TRUE(anyLineContains(lines, "apriori-bench: loading dense.txt | ")) << run.terminal;
    EXPECT_TRUE(anyLineContains(lines, "apriori-bench: serial run | ")) << run.terminal;
    EXPECT_TRUE(anyLineContains(lines, "apriori-bench: loading dense.txt for 2 threads | "));
    // The level and candidate counts appear only on a repaint, which a quick
    // run may finish before; the display's own tests check that part.
    EXPECT_TRUE(anyLineContains(lines, "apriori-bench: parallel run, 2 threads | "))
        << run.terminal;
    // Only the parallel runs of the sweep: max Threads 3 gives 2 threads only.
    EXPECT_FALSE(anyLineContains(lines, "3 threads"));
    // The line is gone before the summary, which comes before the continue
    // question on a shared terminal and is the last thing on its own one.
    const std::string summary = summaryOf(run.terminal);
    ASSERT_FALSE(summary.empty()) << run.terminal;
    EXPECT_NE(run.terminal.find(kErase + summary), std::string::npos) << run.terminal;
    if (c.stdoutOnTerminal) {
      EXPECT_NE(run.terminal.find(summary + "Continue? (Y/N): "), std::string::npos)
          << run.terminal;
    } else {
      ASSERT_GE(run.terminal.size(), summary.size());
      EXPECT_EQ(run.terminal.substr(run.terminal.size() - summary.size()), summary);
    }
  }
}

TEST_F(ProgressOnTerminal, NeverWiderThanTheTerminal) {
  const TerminalRun run = runWithTerminal(kProgram, answers_, dir_.path(), false, true, 40);
  ASSERT_EQ(run.exitCode, 0);
  const std::vector<std::string> lines = progressLines(run.terminal);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_LE(line.size(), 39u) << line;
}

TEST_F(ProgressOnTerminal, ALoaderMessageStartsOnACleanLine) {
  // Item 60 does not fit 12 items: the loader's one line, then the pass starts again.
  std::ofstream(dir_ / "bad.txt") << "1 2\n60\n";
  const TerminalRun run =
      runWithTerminal(kProgram, "bad.txt\n2\n12\n3\n1\n", dir_.path(), false, true, 200);
  EXPECT_EQ(run.exitCode, 0);
  const std::string message = "bad.txt:2: item 60 is not below the stated number of items 12";
  const std::size_t at = run.terminal.find(message);
  ASSERT_NE(at, std::string::npos) << run.terminal;
  ASSERT_GE(at, kErase.size());
  // Before the message comes the erase, not the tail of a progress line...
  EXPECT_EQ(run.terminal.substr(at - kErase.size(), kErase.size()), kErase) << run.terminal;
  // ...and after it its own line end, then at most a repaint that is erased again.
  EXPECT_EQ(withoutProgress(run.terminal.substr(at)), message + "\r\n") << run.terminal;
}

}  // namespace
