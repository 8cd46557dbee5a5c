/*
 * Builds the expected prompts, parses the program's output and stats rows, and launches the
 * program for the end-to-end tests. The fixture writes its data file before each test. A test then
 * runs the program, compares its standard output with prompt strings joined here, and passes the
 * stats text through the row parser to get thread counts. Runs with an unusual standard output
 * fork by hand and collect only standard error, exit code and signal.
 */
#include "tests/bench/bench_e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "tools/generator/transaction_generator.h"

using namespace apriori::tools;

namespace bench_e2e {

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

std::string passQuestions(int supportPrompts) {
  return kFile + kTransactions + kItems + kMaxThreads + kExplanation +
         repeated(kSupport, supportPrompts);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<Row> rowsOf(const std::string& stats) {
  EXPECT_EQ(stats.substr(0, kHeader.size()), kHeader);
  std::vector<Row> rows;
  const std::vector<std::string> lines = linesOf(stats);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    Row r{};
    // Catches text after the eighth number: a full row gives 8, an extra ",7" gives 9, a short row
    // gives fewer. A bad row fails the test but is still added, its unread fields zero.
    char tail = 0;
    const int fields = std::sscanf(lines[i].c_str(), "%d,%d,%d,%d,%lf,%lf,%lf,%lf%c", &r.nbThreads,
                                   &r.numTransactions, &r.numItems, &r.minSupport, &r.executionTime,
                                   &r.speedUp, &r.efficacity, &r.realEfficacity, &tail);
    EXPECT_EQ(fields, 8) << "row \"" << lines[i] << '"';
    rows.push_back(r);
  }
  return rows;
}

std::vector<int> threadCounts(const std::vector<Row>& rows) {
  std::vector<int> counts;
  for (const Row& r : rows) counts.push_back(r.nbThreads);
  return counts;
}

test_support::RunResult runWithStdout(const std::string& input,
                                      const std::filesystem::path& workDir, StdoutTarget target) {
  const std::filesystem::path answers = workDir / ".answers";
  test_support::writeFile(answers, input);
  int errPipe[2];
  if (pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open(answers.c_str(), O_RDONLY);
    dup2(in, 0);
    close(in);
    dup2(errPipe[1], 2);
    close(errPipe[0]);
    close(errPipe[1]);
    close(1);
    // With 0 and 2 in use, open returns the lowest free descriptor, 1, so /dev/full becomes
    // standard output. For kClosed nothing is opened and 1 stays closed across exec.
    if (target == StdoutTarget::kDevFull && open("/dev/full", O_WRONLY) != 1) _exit(125);
    if (chdir(workDir.c_str()) != 0) _exit(126);
    execl(kProgram.c_str(), kProgram.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // While the parent holds this write end, the read loop below would never see end of file.
  // Draining before waitpid also keeps the child from blocking on a full pipe.
  close(errPipe[1]);
  test_support::RunResult result;
  char buffer[4096];
  for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) {
    result.stderrText.append(buffer, static_cast<std::size_t>(n));
  }
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  std::filesystem::remove(answers);
  return result;
}

void Bench::SetUp() {
  BasketConfig config;
  config.numTransactions = 60;
  config.numItems = 20;
  config.avgTransactionSize = 5;
  config.avgPatternSize = 3;
  config.numPatterns = 8;
  // A fixed seed gives each test the same transactions.
  config.seed = 7;
  std::ostringstream data;
  generateBaskets(config, data);
  test_support::writeFile(dir_ / "data.txt", data.str());
}

}  // namespace bench_e2e
