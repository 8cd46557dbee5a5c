// apriori-bench against careless or hostile use, run for real in a temporary
// folder: thread counts the system cannot start, transaction files that are
// not regular files, answers with Windows line ends, a stats.csv that is in
// use or whose rows must survive a pass that never mines, a read error in the
// loader, and a standard output that cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mining/thread_limit.h"
#include "tests/bench/bench_e2e_support.h"

using namespace apriori::mining;

namespace {

using namespace bench_e2e;
using test_support::RunResult;
using test_support::writeFile;

const std::string kOldStats = kHeader + "2,60,20,6,0.100000,2.000000,1.000000,0.500000\n";

bool contains(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

// Refused before anything is mined, with the limit named; the question comes
// again and a count within the cap is then taken.
TEST_F(Bench, MaxThreadsBeyondWhatTheSystemCanStartIsRefused) {
  const RunResult result = run("data.txt\n60\n20\n100000\n2147483647\n3\n6\nn\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.stdoutText, kFile + kTransactions + kItems + repeated(kMaxThreads, 3) +
                                   kExplanation + kSupport + kContinue);
  const std::vector<std::string> lines = linesOf(result.stderrText);
  ASSERT_EQ(lines.size(), 2u) << result.stderrText;
  for (const std::string& line : lines) {
    const std::size_t at = line.find("at most ");
    ASSERT_NE(at, std::string::npos) << line;
    const int most = std::stoi(line.substr(at + 8));
    EXPECT_GE(most, 2) << line;
    EXPECT_LE(most, kThreadCeiling + 1) << line;
    EXPECT_TRUE(contains(line, std::to_string(most - 1) + " threads")) << line;
  }
  EXPECT_EQ(threadCounts(rowsOf(stats())), (std::vector<int>{2}));
}

// The file is read again for every thread count: a FIFO would wait for a
// writer (and be empty the second time), /dev/zero would never end.
TEST_F(Bench, TransactionFilesThatAreNotRegularFilesAreRefused) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const RunResult result =
      run("fifo\n60\n20\n3\n6\n"
          "/dev/zero\n60\n20\n3\n6\n"
          "/dev/null\n60\n20\n3\n6\n"
          "data.txt\n60\n20\n3\n6\nn\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.signal, 0) << "killed: it waited on the FIFO or read /dev/zero";
  EXPECT_EQ(result.stdoutText, repeated(passQuestions(), 4) + kContinue);
  const std::vector<std::string> lines = linesOf(result.stderrText);
  ASSERT_EQ(lines.size(), 3u) << result.stderrText;
  EXPECT_TRUE(contains(lines[0], "\"fifo\" is not a regular file")) << lines[0];
  EXPECT_TRUE(contains(lines[1], "\"/dev/zero\" is not a regular file")) << lines[1];
  EXPECT_TRUE(contains(lines[2], "\"/dev/null\" is not a regular file")) << lines[2];
  EXPECT_EQ(threadCounts(rowsOf(stats())), (std::vector<int>{2}));
}

TEST_F(Bench, AnswersWithWindowsLineEndsReadAsTheirText) {
  const RunResult result =
      run("data.txt\r\n60\r\n20\r\n4\r\n6\r\nx\r\ny\r\ndata.txt\r\n160\r\n"
          "20\r\n3\r\n%10\r\nN\r\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText,
            passQuestions() + kContinue + kContinue + passQuestions() + kContinue);
  // Only the refused "x" is worth a line.
  const std::vector<std::string> lines = linesOf(result.stderrText);
  ASSERT_EQ(lines.size(), 1u) << result.stderrText;
  EXPECT_TRUE(contains(lines[0], "answer y")) << lines[0];
  const std::vector<Row> rows = rowsOf(stats());
  ASSERT_EQ(threadCounts(rows), (std::vector<int>{2}));
  EXPECT_EQ(rows[0].numTransactions, 160);
  EXPECT_EQ(rows[0].numItems, 20);
  EXPECT_EQ(rows[0].minSupport, 10);
}

struct KeepCase {
  const char* name;
  std::string input;
  int status;
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class StatsOfTheLastPass : public Bench, public ::testing::WithParamInterface<KeepCase> {};

// stats.csv is truncated only once a pass has its answers and its file has
// loaded, so a pass that never mines leaves the rows of the last one.
TEST_P(StatsOfTheLastPass, StayUntilAPassMines) {
  writeFile(dir_ / "bad.txt", "1 2\n3 25\n");
  writeFile(dir_ / "stats.csv", kOldStats);
  const RunResult result = run(GetParam().input);
  EXPECT_EQ(result.exitCode, GetParam().status) << result.stderrText;
  EXPECT_EQ(stats(), kOldStats);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, StatsOfTheLastPass,
    ::testing::Values(KeepCase{"NoInput", "", 0}, KeepCase{"EndAtTheFirstCount", "data.txt\n", 1},
                      KeepCase{"EndAtTheSupport", "data.txt\n60\n20\n3\n", 1},
                      KeepCase{"MissingFile", "missing.txt\n60\n20\n3\n6\n", 0},
                      KeepCase{"FileThatDoesNotFit", "bad.txt\n60\n20\n3\n6\n", 0},
                      KeepCase{"NotARegularFile", "/dev/zero\n60\n20\n3\n6\n", 0}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

TEST_F(Bench, AMissingStatsFileStartsWithItsHeaderEvenWithoutAPass) {
  const RunResult result = run("");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(stats(), kHeader);
}

// Another process holding the lock: this one says so and stops before asking
// anything, and the file is untouched.
TEST_F(Bench, StatsFileLockedByAnotherProcessEndsWithAMessage) {
  writeFile(dir_ / "stats.csv", kOldStats);
  const int fd = open((dir_ / "stats.csv").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const RunResult result = run("data.txt\n60\n20\n4\n6\nn\n");
  close(fd);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.stdoutText, "");
  const std::vector<std::string> lines = linesOf(result.stderrText);
  ASSERT_EQ(lines.size(), 1u) << result.stderrText;
  EXPECT_TRUE(contains(lines[0], "\"stats.csv\" is being written by another apriori-bench"))
      << lines[0];
  EXPECT_EQ(stats(), kOldStats);
}

// Two real apriori-bench in one folder: the first holds the lock while it
// waits for its answers; the second stops; the first then finishes its pass.
TEST_F(Bench, TwoProgramsInOneFolderDoNotMixTheirRows) {
  int inPipe[2];
  ASSERT_EQ(pipe(inPipe), 0);
  const pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    dup2(inPipe[0], 0);
    close(inPipe[0]);
    close(inPipe[1]);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    if (chdir(dir_.path().c_str()) != 0) _exit(126);
    execl(kProgram.c_str(), kProgram.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(inPipe[0]);
  // The first has taken the lock once stats.csv has its header (it creates
  // the file, locks it, then writes the header); allow a busy machine 60 s.
  const auto hasHeader = [&] {
    std::error_code ec;
    const auto size = std::filesystem::file_size(dir_ / "stats.csv", ec);
    return !ec && size > 0;
  };
  for (int i = 0; i < 6000 && !hasHeader(); ++i) usleep(10000);
  ASSERT_TRUE(hasHeader()) << "the first apriori-bench did not start";
  const RunResult second = run("data.txt\n60\n20\n5\n6\nn\n");
  const std::string answers = "data.txt\n60\n20\n4\n6\nn\n";
  EXPECT_EQ(write(inPipe[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  close(inPipe[1]);
  int status = 0;
  waitpid(first, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_TRUE(contains(second.stderrText, "another apriori-bench")) << second.stderrText;
  EXPECT_EQ(threadCounts(rowsOf(stats())), (std::vector<int>{2, 3}));
}

// A read error in the middle of the file is not the end of the file: the
// loader reports it and the questions start again, as for any failed load.
TEST_F(Bench, ALoaderReadErrorRestartsTheQuestions) {
  const RunResult result = run("/proc/self/mem\n60\n20\n3\n6\ndata.txt\n60\n20\n3\n6\nn\n");
  EXPECT_EQ(result.exitCode, 0) << result.stderrText;
  EXPECT_EQ(result.stdoutText, passQuestions() + passQuestions() + kContinue);
  const std::vector<std::string> lines = linesOf(result.stderrText);
  ASSERT_EQ(lines.size(), 1u) << result.stderrText;
  EXPECT_TRUE(contains(lines[0], "/proc/self/mem")) << lines[0];
  EXPECT_EQ(threadCounts(rowsOf(stats())), (std::vector<int>{2}));
}

struct StdoutCase {
  const char* name;
  StdoutTarget target;
  const char* reason;
};

void PrintTo(const StdoutCase& c, std::ostream* os) { *os << c.name; }

class UnwritableStdout : public Bench, public ::testing::WithParamInterface<StdoutCase> {};

// The questions cannot be shown: one line saying why, and status 1. A closed
// standard output must not be taken over by stats.csv either.
TEST_P(UnwritableStdout, IsReportedWithStatusOne) {
  const RunResult result =
      runWithStdout("data.txt\n60\n20\n3\n6\nn\n", dir_.path(), GetParam().target);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.signal, 0);
  const std::vector<std::string> lines = linesOf(result.stderrText);
  ASSERT_EQ(lines.size(), 1u) << result.stderrText;
  EXPECT_TRUE(contains(lines[0], "standard output")) << lines[0];
  EXPECT_TRUE(contains(lines[0], GetParam().reason)) << lines[0];
  if (std::filesystem::exists(dir_ / "stats.csv")) {
    EXPECT_EQ(stats(), kHeader);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, UnwritableStdout,
    ::testing::Values(StdoutCase{"Closed", StdoutTarget::kClosed, "closed"},
                      StdoutCase{"DevFull", StdoutTarget::kDevFull, "No space left on device"}),
    [](const ::testing::TestParamInfo<StdoutCase>& info) { return std::string(info.param.name); });

}  // namespace
