// The progress line of apriori-bench: its text, the display class on a real
// pipe, and the built program with its streams on a real pseudo-terminal.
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

#include "bench/progress_display.h"
#include "tests/support/test_support.h"
#include "tools/generator/transaction_generator.h"

namespace {

using namespace std::chrono_literals;
using test_support::TempDir;

const std::string kErase = std::string(kLineStart) + kEraseToEnd;

// ---------------------------------------------------------------- the text

struct ElapsedCase {
  double seconds;
  const char* expected;
};

TEST(ProgressFormat, ElapsedTimeReadsInSecondsMinutesOrHours) {
  const ElapsedCase cases[] = {
      {0.0, "0.0 s"},         {-3.0, "0.0 s"},          {0.04, "0.0 s"},
      {12.34, "12.3 s"},      {59.9, "59.9 s"},         {59.96, "1 min 00 s"},
      {245.0, "4 min 05 s"},  {3599.9, "59 min 59 s"},  {3600.0, "1 h 00 min"},
      {7385.0, "2 h 03 min"}, {90061.0, "25 h 01 min"},
  };
  for (const ElapsedCase& c : cases) {
    EXPECT_EQ(formatElapsed(c.seconds), c.expected) << c.seconds << " s";
  }
}

struct LineCase {
  const char* activity;
  ProgressSnapshot snapshot;
  double seconds;
  int width;
  const char* expected;
};

TEST(ProgressFormat, LineNamesTheActivityTheLevelAndTheTime) {
  const LineCase cases[] = {
      // Loading, or a run before its first level: no level part.
      {"loading data.txt", {0, 0, 0}, 1.3, 200, "apriori-bench: loading data.txt | 1.3 s"},
      {"serial run",
       {1, 40, 10},
       0.5,
       200,
       "apriori-bench: serial run | level 1: 10/40 items (25%) | 0.5 s"},
      {"parallel run, 3 threads",
       {2, 4950, 120},
       75.0,
       200,
       "apriori-bench: parallel run, 3 threads | level 2: 120/4950 candidates (2%) | 1 min 15 s"},
      // An empty level has no percentage.
      {"serial run",
       {3, 0, 0},
       2.0,
       200,
       "apriori-bench: serial run | level 3: 0/0 candidates | 2.0 s"},
      // The three numbers are read separately: a count left over from a
      // larger level is held to the level's size, a negative one to 0.
      {"serial run",
       {2, 10, 25},
       2.0,
       200,
       "apriori-bench: serial run | level 2: 10/10 candidates (100%) | 2.0 s"},
      {"serial run",
       {2, 10, -1},
       2.0,
       200,
       "apriori-bench: serial run | level 2: 0/10 candidates (0%) | 2.0 s"},
      // Cut to one column less than the terminal, so it never wraps.
      {"serial run", {1, 40, 10}, 0.5, 30, "apriori-bench: serial run | l"},
      {"loading data.txt", {0, 0, 0}, 1.3, 40, "apriori-bench: loading data.txt | 1.3 s"},
      {"loading data.txt", {0, 0, 0}, 1.3, 39, "apriori-bench: loading data.txt | 1.3 "},
      // An unknown width cuts nothing.
      {"loading data.txt", {0, 0, 0}, 1.3, 0, "apriori-bench: loading data.txt | 1.3 s"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(formatProgressLine(c.activity, c.snapshot, c.seconds, c.width), c.expected)
        << c.activity << " width " << c.width;
  }
}

// ------------------------------------------------- the display on a pipe

// A pipe whose read end never blocks, standing in for standard error.
class PipeSink {
 public:
  PipeSink() {
    if (pipe(fds_) != 0) throw std::runtime_error("pipe failed");
    fcntl(fds_[0], F_SETFL, fcntl(fds_[0], F_GETFL) | O_NONBLOCK);
  }
  ~PipeSink() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int writeEnd() const { return fds_[1]; }

  // Everything written so far, accumulated over calls.
  const std::string& drain() {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds_[0], buffer, sizeof buffer)) > 0) {
      text_.append(buffer, static_cast<std::size_t>(n));
    }
    return text_;
  }

  // Waits until `needle` has been written after position `from`; false after 5 s.
  bool waitFor(const std::string& needle, std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (drain().find(needle, from) != std::string::npos) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

 private:
  int fds_[2];
  std::string text_;
};

TEST(ProgressDisplayTest, DisabledWritesNothingAndGivesTheMinersNoProgress) {
  PipeSink sink;
  ProgressDisplay display(sink.writeEnd(), false, 5ms);
  std::stringbuf target;
  EXPECT_FALSE(display.enabled());
  EXPECT_EQ(display.progress(), nullptr);
  EXPECT_EQ(display.guard(&target), &target);
  display.show("serial run");
  std::this_thread::sleep_for(50ms);
  display.hide();
  EXPECT_EQ(sink.drain(), "");
}

TEST(ProgressDisplayTest, PaintsAtOnceRepaintsTheLevelAndErasesOnHide) {
  PipeSink sink;
  ProgressDisplay display(sink.writeEnd(), true, 10ms);
  ASSERT_NE(display.progress(), nullptr);

  display.show("serial run");
  // The first paint is synchronous: it is there before any repaint could be.
  EXPECT_EQ(sink.drain().rfind("\rapriori-bench: serial run | 0.0 s\x1b[K", 0), 0u) << sink.drain();

  display.progress()->startLevel(2, 100);
  display.progress()->setCounted(40);
  EXPECT_TRUE(sink.waitFor("\rapriori-bench: serial run | level 2: 40/100 candidates (40%) | "));

  // A new activity starts its own clock and level count.
  const std::size_t before = sink.drain().size();
  display.show("parallel run, 2 threads");
  EXPECT_EQ(sink.drain().substr(before), "\rapriori-bench: parallel run, 2 threads | 0.0 s\x1b[K");

  display.hide();
  const std::string all = sink.drain();
  ASSERT_GE(all.size(), kErase.size());
  EXPECT_EQ(all.substr(all.size() - kErase.size()), kErase);
  // Hidden means stopped: nothing more is painted, and hiding again erases nothing.
  display.hide();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(sink.drain().size(), all.size());

  // It can be shown again after a hide.
  display.show("loading again");
  EXPECT_TRUE(sink.waitFor("loading again", all.size()));
  display.hide();
}

TEST(ProgressDisplayTest, HidingWithoutShowingWritesNothing) {
  PipeSink sink;
  {
    ProgressDisplay display(sink.writeEnd(), true, 5ms);
    display.hide();
  }
  EXPECT_EQ(sink.drain(), "");
}

TEST(ProgressDisplayTest, GuardedMessagesStartOnAClearedLineAndHoldRepaintsUntilTheirLineEnds) {
  PipeSink sink;
  ProgressDisplay display(sink.writeEnd(), true, 5ms);
  // The guard forwards to the same pipe, as std::cerr and the display share stderr.
  class FdBuffer : public std::streambuf {
   public:
    explicit FdBuffer(int fd) : fd_(fd) {}

   protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      return ::write(fd_, s, static_cast<std::size_t>(n));
    }
    int_type overflow(int_type c) override {
      const char ch = traits_type::to_char_type(c);
      return ::write(fd_, &ch, 1) == 1 ? c : traits_type::eof();
    }

   private:
    int fd_;
  } target(sink.writeEnd());
  std::ostream err(display.guard(&target));

  display.show("loading data.txt");
  ASSERT_TRUE(sink.waitFor("loading data.txt"));
  err << "data.txt: line 3: item 12";
  const std::size_t partial = sink.drain().size();
  // The line was erased right before the message.
  EXPECT_NE(sink.drain().find(kErase + "data.txt: line 3: item 12"), std::string::npos)
      << sink.drain();
  // While the message's line is open, nothing paints over it.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(sink.drain().size(), partial) << sink.drain().substr(partial);

  err << " is not below 10\n";
  EXPECT_TRUE(sink.waitFor("\rapriori-bench: loading data.txt", partial));
  EXPECT_NE(sink.drain().find("data.txt: line 3: item 12 is not below 10\n\rapriori-bench: "),
            std::string::npos);
  display.hide();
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
