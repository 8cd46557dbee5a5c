// End-to-end tests of -o FILE on several threads: the same bytes as one
// thread for every design, target and output form (the eclat design writing
// each part at its own offset from the thread that found it), --times with
// both passes, and a file that keeps its promise: a full disk or a signal in
// the middle of either pass leaves the older file and no temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/apriori_mine_fixture.h"

namespace apriori_mine_test {
namespace {

namespace fs = std::filesystem;

const std::string kChess = std::string(APRIORI_SAMPLES_DIR) + "/chess.dat";

int mostThreads() { return std::max(4, static_cast<int>(std::thread::hardware_concurrency())); }

struct DesignCase {
  const char* design;
  const char* support;
  bool targets;  // mines closed and maximal too
};

// Every design but the per-candidate one (far too slow on chess.dat: its
// own suites test it), at supports where each takes well under a second.
constexpr DesignCase kDesigns[] = {
    {"eclat", "1600", true},
    {"vertical", "2400", false},
    {"per-level", "2600", false},
    {"count-distribution", "2600", false},
};

TEST_F(AprioriMine, EveryThreadCountWritesTheBytesOfOneThread) {
  for (const DesignCase& c : kDesigns) {
    for (const char* target : {"all", "closed", "maximal"}) {
      if (!c.targets && std::string(target) != "all") continue;
      for (const char* form : {"text", "csv", "jsonl"}) {
        SCOPED_TRACE(std::string(c.design) + ", target " + target + ", " + form);
        const std::vector<std::string> args{kChess,     "--support",       c.support,
                                            "--design", c.design,          "--target",
                                            target,     "--output-format", form};
        auto with = [&](int threads, const std::string& output) {
          std::vector<std::string> all = args;
          all.insert(all.end(), {"--threads", std::to_string(threads), "-o", output});
          return run(all);
        };
        ASSERT_TRUE(exitedWith(with(1, "one.txt"), 0));
        const std::string expected = readFile(dir / "one.txt");
        ASSERT_FALSE(expected.empty());
        for (int threads : {2, 3, 4, mostThreads()}) {
          const RunResult many = with(threads, "many.txt");
          ASSERT_TRUE(exitedWith(many, 0)) << threads << " threads";
          EXPECT_TRUE(readFile(dir / "many.txt") == expected) << threads << " threads differ";
        }
        // Standard output, a stream, gets them in order too.
        const RunResult streamed = with(mostThreads(), "-");
        ASSERT_TRUE(exitedWith(streamed, 0));
        EXPECT_TRUE(streamed.stdoutText == expected) << "standard output differs";
        EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "many.txt", "one.txt"}));
      }
    }
  }
}

// --times on several threads: each thread's CPU time in the search and in
// writing the recorded ranges; a search too small to share says so.
TEST_F(AprioriMine, TimesShowEachThreadInBothPassesOrWhyOneWasEnough) {
  const RunResult big =
      run({kChess, "--support", "1600", "--threads", "4", "-o", "out.txt", "--times"});
  ASSERT_TRUE(exitedWith(big, 0));
  const auto figures = [](const std::string& text, const std::string& lead) {
    const std::size_t at = text.find(lead);
    if (at == std::string::npos) return -1;
    const std::size_t end = text.find(" s", at);
    std::istringstream in(text.substr(at + lead.size(), end - at - lead.size()));
    int count = 0;
    for (double seconds; in >> seconds;) ++count;
    return count;
  };
  EXPECT_EQ(figures(big.stderrText, "; walking CPU by thread "), 4) << big.stderrText;
  EXPECT_EQ(figures(big.stderrText, "; writing CPU by thread "), 4) << big.stderrText;
  EXPECT_NE(big.stderrText.find("; output in two passes, "), std::string::npos) << big.stderrText;
  const RunResult small = run({"ex.txt", "--support", "2", "--threads", "4", "--times"});
  ASSERT_TRUE(exitedWith(small, 0));
  EXPECT_NE(small.stderrText.find("; 1 thread used of 4: too little work to share\n"),
            std::string::npos)
      << small.stderrText;
}

// A file size limit below the output (as a full disk): the room for the
// recorded parts is refused before any of them is written, or the streamed
// part fails first; either way one line, status 1, the older file whole.
TEST_F(AprioriMine, AFileSizeLimitFailsTheRunAndKeepsTheOlderFile) {
  // 38 MB of itemsets: a limit of 1 MB stops the streamed part, 30 MB the
  // room for the rest (blocks of 1024 bytes).
  for (const char* blocks : {"1024", "30720"}) {
    SCOPED_TRACE(std::string("ulimit -f ") + blocks);
    writeFile(dir / "out.txt", "the older result\n");
    const RunResult result =
        shell(std::string("trap '' XFSZ; ulimit -f ") + blocks + " && exec \"$MINE\" '" + kChess +
              "' --support 1600 --threads 4 -o out.txt");
    EXPECT_TRUE(exitedWith(result, 1));
    EXPECT_EQ(result.stderrText, "apriori-mine: cannot write out.txt: File too large\n");
    EXPECT_TRUE(readFile(dir / "out.txt") == "the older result\n") << "out.txt was replaced";
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "out.txt"}));
  }
}

// The temporary file's size tells the phase: the streamed part grows it
// while the search records the rest; once it is as long as the whole output
// the room is taken and the ranges are being written.
enum class Phase { searching, writing };

// Starts apriori-mine, waits for `phase`, sends `number`; the status.
int signalIn(const fs::path& folder, Phase phase, int number, std::uintmax_t whole, bool& seen) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    execl(kProgram.c_str(), kProgram.c_str(), kChess.c_str(), "--support", "1300", "--threads", "2",
          "-o", "out.txt", static_cast<char*>(nullptr));
    _exit(127);
  }
  seen = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().rfind("out.txt.partial-", 0) != 0) continue;
      std::error_code error;
      const std::uintmax_t size = fs::file_size(entry.path(), error);
      if (error) continue;
      seen = phase == Phase::searching ? size > 0 && size < whole : size == whole;
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;  // ended before the phase
  }
  kill(pid, number);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(AprioriMine, ASignalWhileSearchingOrWritingKeepsTheOlderFile) {
  ASSERT_TRUE(
      exitedWith(run({kChess, "--support", "1300", "--threads", "2", "-o", "whole.txt"}), 0));
  const std::uintmax_t whole = fs::file_size(dir / "whole.txt");
  fs::remove(dir / "whole.txt");
  for (Phase phase : {Phase::searching, Phase::writing}) {
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(phase == Phase::searching ? "searching" : "writing") + ", signal " +
                   std::to_string(number));
      writeFile(dir / "out.txt", "the older result\n");
      bool seen = false;
      const int status = signalIn(dir.path(), phase, number, whole, seen);
      ASSERT_TRUE(seen) << "the phase was never seen";
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), number);
      EXPECT_TRUE(readFile(dir / "out.txt") == "the older result\n") << "out.txt was replaced";
      EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "out.txt"}));
    }
  }
}

}  // namespace
}  // namespace apriori_mine_test
