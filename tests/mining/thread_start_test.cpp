// The threads of a run made before it spends memory, under an address-space
// limit (mining/thread_start.h): libgomp's stack size read as libgomp reads
// it; plain threads tried under a real limit; and apriori-mine under a sweep
// of limits on 1 to 8 threads, reading a gzip file on one thread before the
// first parallel region: every limit ends with the itemsets or one line of
// ours, never libgomp's "Thread creation failed" and never a signal.
#include "mining/thread_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mining/thread_limit.h"
#include "tests/data/formats/compress_test_support.h"
#include "tests/support/test_support.h"
#include "tools/generator/transaction_generator.h"

using namespace apriori::mining;
using namespace apriori::tools;

namespace {

using test_support::kSanitized;
using test_support::TempDir;

const std::string kProgram = APRIORI_BIN_DIR "/apriori-mine";

// Sets or clears an environment variable for one scope.
class Environment {
 public:
  Environment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~Environment() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(ThreadStart, TheStackSizeIsReadAsLibgompReadsIt) {
  struct Case {
    const char* omp;
    const char* gomp;
    std::size_t bytes;
  };
  const Case cases[] = {
      {nullptr, nullptr, 0},
      {"64M", nullptr, std::size_t{64} << 20},
      {" 512 ", nullptr, std::size_t{512} << 10},  // kilobytes without a unit
      {"2g", nullptr, std::size_t{2} << 30},
      {"100 B", nullptr, 100},
      {"16k", "4M", std::size_t{16} << 10},  // OMP_STACKSIZE first
      {"12x", "4M", std::size_t{4} << 20},   // an invalid one is passed over
      {"M", nullptr, 0},
      {"-5", nullptr, 0},
      {"99999999999999999999G", nullptr, 0},
      {nullptr, "3m", std::size_t{3} << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.omp ? c.omp : "(unset)") + " / " + (c.gomp ? c.gomp : "(unset)"));
    const Environment omp("OMP_STACKSIZE", c.omp);
    const Environment gomp("GOMP_STACKSIZE", c.gomp);
    EXPECT_EQ(openmpStackBytes(), c.bytes);
  }
}

// The address space this process has mapped, in bytes.
long long addressSpaceInUse() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
  }
  return -1;
}

// In a child under a limit of what is mapped now plus `room`: the exit
// status is what `body` returns.
template <class Body>
int underLimit(long long room, Body body) {
  const pid_t child = fork();
  if (child == 0) {
    const rlim_t limit = static_cast<rlim_t>(addressSpaceInUse() + room);
    const rlimit both{limit, limit};
    if (setrlimit(RLIMIT_AS, &both) != 0) _exit(200);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ThreadStart, PlainThreadsAreAsManyAsTheLimitLeavesRoomFor) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
  EXPECT_EQ(tryThreads(8, 0), 8);
  EXPECT_EQ(tryThreads(0, 0), 0);
  // Room for three stacks of 16 MB and a little more, not for four.
  const int made = underLimit(56LL << 20, [] { return tryThreads(8, std::size_t{16} << 20); });
  EXPECT_GE(made, 1);
  EXPECT_LE(made, 3);
}

// A stack larger than the cap's figures take (OMP_STACKSIZE): the threads
// the limit refuses lower the cap, and the run is told as the thread check
// tells it; with room, the team is made and nothing is said.
TEST(ThreadStart, ThreadsTheSystemRefusesLowerTheCap) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
  const Environment stack("OMP_STACKSIZE", "64M");
  const int status = underLimit(200LL << 20, [] {
    const std::string refused = startThreads(8);
    const int cap = maxThreads();
    if (cap >= 8 || refused != checkThreadCount(8)) return 100;
    if (refused.find("from 1 to " + std::to_string(cap) + " ") == std::string::npos) return 101;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(underLimit(1LL << 30, [] { return startThreads(4).empty() ? 0 : 1; }), 0);
  EXPECT_EQ(startThreads(8), "") << "no limit: nothing to do";
}

struct LimitedRun {
  std::string design;
  int threads;
  long long limitKb;
  std::string stack;  // OMP_STACKSIZE, or "" for none
};

struct Ended {
  int status = -1;  // the exit status, or -1 after a signal
  int signal = 0;
  std::string error;
  bool output = false;  // out.N.txt exists
  std::string outputText;
};

// Runs apriori-mine under RLIMIT_AS in children, a few at a time.
std::vector<Ended> mineAll(const std::vector<LimitedRun>& runs, const TempDir& dir) {
  std::vector<Ended> ended(runs.size());
  constexpr std::size_t kAtOnce = 4;
  for (std::size_t first = 0; first < runs.size(); first += kAtOnce) {
    std::vector<pid_t> children;
    for (std::size_t i = first; i < runs.size() && i < first + kAtOnce; ++i) {
      const LimitedRun& run = runs[i];
      const std::string out = "out." + std::to_string(i) + ".txt";
      const std::string err = (dir / ("err." + std::to_string(i))).string();
      const std::string threads = std::to_string(run.threads);
      const pid_t child = fork();
      if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        if (!run.stack.empty()) setenv("OMP_STACKSIZE", run.stack.c_str(), 1);
        if (run.limitKb > 0) {
          const rlimit limit{static_cast<rlim_t>(run.limitKb) << 10,
                             static_cast<rlim_t>(run.limitKb) << 10};
          if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
        }
        execl(kProgram.c_str(), kProgram.c_str(), "baskets.txt.gz", "--support", "2%", "--design",
              run.design.c_str(), "--threads", threads.c_str(), "-o", out.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
      }
      children.push_back(child);
    }
    for (std::size_t k = 0; k < children.size(); ++k) {
      int status = 0;
      waitpid(children[k], &status, 0);
      Ended& e = ended[first + k];
      if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
      e.error = test_support::readFile(dir / ("err." + std::to_string(first + k)));
      const auto out = dir / ("out." + std::to_string(first + k) + ".txt");
      e.output = std::filesystem::exists(out);
      if (e.output) e.outputText = test_support::readFile(out);
      std::filesystem::remove(out);
    }
  }
  return ended;
}

// 400,000 baskets, 4.2 million items: eclat lays them out on its threads
// (its first region) and vertical counts on them, after the gzip file was
// read on one thread. Before the threads were made at the start, the main
// build ended with libgomp's message at 80 to 132 MB on 2 to 8 threads.
TEST(ThreadStart, EveryAddressSpaceLimitEndsWithTheItemsetsOrOurMessage) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
  ASSERT_TRUE(std::filesystem::exists(kProgram)) << kProgram << " is not built";
  TempDir dir;
  {
    std::ostringstream text;
    BasketConfig config;
    config.numTransactions = 400000;
    generateBaskets(config, text);
    test_support::writeFile(dir / "baskets.txt.gz", compress_test::gzip(text.str()));
  }
  std::vector<LimitedRun> runs;
  for (const char* design : {"eclat", "vertical"}) {
    runs.push_back({design, 1, 0, ""});
    for (int threads = 1; threads <= 8; ++threads) {
      for (long long kb = 40000; kb <= 232000; kb += 8000)
        runs.push_back({design, threads, kb, ""});
    }
  }
  // Stacks of 64 MB, which the cap's figures do not know of: the threads
  // refused when they are tried.
  for (int threads : {2, 8}) {
    for (long long kb = 100000; kb <= 700000; kb += 50000)
      runs.push_back({"vertical", threads, kb, "64M"});
  }
  const std::vector<Ended> ended = mineAll(runs, dir);
  std::string expected[2];
  int succeeded = 0, ours = 0, refusedByTrying = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const LimitedRun& run = runs[i];
    const Ended& e = ended[i];
    SCOPED_TRACE(run.design + " on " + std::to_string(run.threads) + " threads, ulimit -v " +
                 std::to_string(run.limitKb) + (run.stack.empty() ? "" : ", stacks " + run.stack));
    std::string& itemsets = expected[run.design == "eclat" ? 0 : 1];
    if (run.limitKb == 0) {
      ASSERT_EQ(e.status, 0) << e.error;
      ASSERT_TRUE(e.output);
      itemsets = e.outputText;
      ASSERT_FALSE(itemsets.empty());
      continue;
    }
    ASSERT_EQ(e.signal, 0) << e.error;
    EXPECT_EQ(e.error.find("libgomp"), std::string::npos) << e.error;
    if (e.status == 0) {
      ++succeeded;
      EXPECT_TRUE(e.output && e.outputText == itemsets) << "other itemsets than without a limit";
      EXPECT_EQ(e.error, "");
      continue;
    }
    EXPECT_EQ(e.status, 1) << e.error;
    EXPECT_FALSE(e.output) << "a failed run left its output";
    // One line of ours: memory for the reading, the layout, the mining, or
    // fewer threads than asked for.
    const bool memory =
        e.error.find(": not enough memory for ") != std::string::npos ||
        e.error.find(": out of memory while reading the transactions") != std::string::npos;
    const std::string cap = "apriori-mine: --threads " + std::to_string(run.threads) +
                            ": the thread count must be from 1 to ";
    const bool threads = e.error.rfind(cap, 0) == 0;
    EXPECT_TRUE(e.error.rfind("apriori-mine: ", 0) == 0 && (memory || threads)) << e.error;
    EXPECT_EQ(std::count(e.error.begin(), e.error.end(), '\n'), 1) << e.error;
    ++ours;
    if (threads && !run.stack.empty()) ++refusedByTrying;
  }
  // libgomp's exit left the temporary file of the output beside it.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "baskets.txt.gz" || name.rfind("err.", 0) == 0) << name << " was left";
  }
  EXPECT_GT(succeeded, 0) << "no limit was enough: the sweep shows nothing";
  EXPECT_GT(ours, 0) << "every limit was enough: the sweep shows nothing";
  EXPECT_GT(refusedByTrying, 0) << "the large stacks were never refused";
}

}  // namespace
