// The progress line of apriori-mine --check on a terminal (a pseudo-terminal
// here): a check that lasts more than a second shows what it is doing, as a
// mining run does, and erases the line before its verdict. The result comes
// through a FIFO that the test fills slowly, so the check lasts as long as
// the test wants whatever the machine's speed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "check/check_progress.h"
#include "check/verify.h"
#include "tests/tools/apriori_mine_fixture.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::check;

namespace apriori_mine_test {
namespace {

struct TerminalRun {
  int exitCode = -1;
  std::string terminal;  // standard error, on the pseudo-terminal
};

// Runs apriori-mine in `dir` with standard error (and output) on a
// pseudo-terminal; `feed` runs on a thread of its own meanwhile.
TerminalRun runOnTerminal(const std::filesystem::path& dir, const std::vector<std::string>& args,
                          const std::function<void()>& feed) {
  TerminalRun run;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kProgram.c_str(), argv.data());
    _exit(127);
  }
  std::thread feeder(feed);
  pollfd fd{master, POLLIN, 0};
  while (poll(&fd, 1, 120000) > 0) {
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has gone
    run.terminal.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  feeder.join();
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST_F(AprioriMine, ALongCheckShowsItsProgressOnTheTerminalAndErasesIt) {
  writeBaskets("b.txt", 300, 3);
  ASSERT_TRUE(exitedWith(run({"b.txt", "--support", "3%", "-o", "out.txt"}), 0));
  const std::string result = readFile(dir / "out.txt");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const TerminalRun checked =
      runOnTerminal(dir.path(), {"b.txt", "--support", "3%", "--check", "fifo"}, [&] {
        // Not blocking while the program has yet to open it (or never does).
        int out = -1;
        for (int tries = 0; out < 0 && tries < 3000; ++tries) {
          out = open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
          if (out < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(out, 0) << "the program never opened the FIFO";
        fcntl(out, F_SETFL, fcntl(out, F_GETFL) & ~O_NONBLOCK);
        const std::size_t half = result.size() / 2;
        EXPECT_EQ(write(out, result.data(), half), static_cast<ssize_t>(half));
        std::this_thread::sleep_for(std::chrono::milliseconds(1800));
        EXPECT_EQ(write(out, result.data() + half, result.size() - half),
                  static_cast<ssize_t>(result.size() - half));
        close(out);
      });
  EXPECT_EQ(checked.exitCode, 0) << checked.terminal;
  const std::size_t line = checked.terminal.find("\rapriori-mine: checking fifo | reading: 0.");
  EXPECT_NE(line, std::string::npos) << checked.terminal;
  // Erased before the verdict, which is the last thing on the terminal.
  const std::size_t verdict = checked.terminal.find("PASS: ");
  ASSERT_NE(verdict, std::string::npos) << checked.terminal;
  EXPECT_LT(line, verdict);
  EXPECT_NE(checked.terminal.rfind("\r\x1b[K", verdict), std::string::npos) << checked.terminal;
  EXPECT_EQ(checked.terminal.find("apriori-mine: checking", verdict), std::string::npos);
}

TEST_F(AprioriMine, AShortCheckOrOneOffTheTerminalShowsNoProgress) {
  writeBaskets("b.txt", 300, 3);
  ASSERT_TRUE(exitedWith(run({"b.txt", "--support", "3%", "-o", "out.txt"}), 0));
  const TerminalRun quick =
      runOnTerminal(dir.path(), {"b.txt", "--support", "3%", "--check", "out.txt"}, [] {});
  EXPECT_EQ(quick.exitCode, 0);
  EXPECT_EQ(quick.terminal.find("checking"), std::string::npos) << quick.terminal;
  const RunResult piped = run({"b.txt", "--support", "3%", "--check", "out.txt"});
  EXPECT_EQ(piped.stderrText.find('\r'), std::string::npos);
}

// What the checker publishes as it goes: the stage, and in the walk the items done.
TEST(CheckProgressLine, SaysWhereTheCheckStands) {
  CheckProgress progress;
  progress.bytesRead() = 41'000'000;
  EXPECT_EQ(progress.detail(), "reading: 41.0 MB");
  progress.stage(CheckProgress::Stage::counting);
  EXPECT_EQ(progress.detail(), "counting the items and pairs");
  progress.stage(CheckProgress::Stage::walking);
  EXPECT_EQ(progress.detail(), "walking the itemsets");
  progress.steps(1234, 323586);
  EXPECT_EQ(progress.detail(), "walking: 1,234 of 323,586 items (0%)");
  progress.steps(323585, 323586);
  EXPECT_EQ(progress.detail(), "walking: 323,585 of 323,586 items (99%)");

  TransactionList data;
  data.numItems = 3;
  for (const std::vector<int>& row : {std::vector<int>{0, 1}, {0, 1, 2}, {1, 2}}) {
    data.items.insert(data.items.end(), row.begin(), row.end());
    data.offsets.push_back(data.items.size());
  }
  ReportedItemsets reported(3);
  for (int item = 0; item < 3; ++item) {
    reported.add(std::vector<int>{item}, item == 1 ? 3 : 2);
  }
  reported.add(std::vector<int>{0, 1}, 2);
  reported.add(std::vector<int>{1, 2}, 2);
  CheckOptions options;
  options.progress = &progress;
  EXPECT_TRUE(checkItemsets(data, 2, reported, options).pass);
  EXPECT_EQ(progress.detail(), "walking: 2 of 3 items (66%)");
}

}  // namespace
}  // namespace apriori_mine_test
