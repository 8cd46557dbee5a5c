// The agreement protocol of distributed/collective.h with real processes:
// an exception in one process, at any point of a level loop that sums counts
// over the processes, stops every process with that message instead of
// leaving the others waiting in a collective. The test runs this executable
// itself under mpirun, with a scenario named in the environment.
#include "distributed/collective.h"

#include <gtest/gtest.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/distributed/mpi_run.h"

using namespace apriori::mining;

namespace {

constexpr const char* kScenarioVariable = "APRIORI_COLLECTIVE_SCENARIO";
constexpr int kLevels = 3;

// A level loop like a design's: one count sum per level. `failAt` is the
// level before whose sum this process throws (0: never; kLevels + 1: after the loop).
std::int64_t levelLoop(const CountSum& sum, int rank, int failRank, int failAt) {
  std::int64_t total = 0;
  for (int level = 1; level <= kLevels; ++level) {
    if (rank == failRank && level == failAt) {
      throw std::runtime_error("rank " + std::to_string(rank) + " failed at level " +
                               std::to_string(level));
    }
    std::vector<std::int64_t> counts(static_cast<std::size_t>(level) * 1000, rank + 1);
    sum(counts);
    total += counts.front() + counts.back();
  }
  if (rank == failRank && failAt == kLevels + 1) throw std::runtime_error("failed after the loop");
  return total;
}

// Each process prints one line: "rank R: <outcome>". Returns the exit status.
int runScenario(const std::string& scenario) {
  MPI_Init(nullptr, nullptr);
  int status = 0;
  {
    const apriori::distributed::Communicator comm;
    const int rank = comm.rank();
    std::ostringstream line;
    line << "rank " << rank << ": ";
    const auto loopFailing = [&](int failRank, int failAt) {
      std::int64_t total = 0;
      const CountSum sum = apriori::distributed::mpiCountSum(comm, nullptr);
      const std::string error =
          comm.runAgreed([&] { total = levelLoop(sum, rank, failRank, failAt); });
      if (error.empty()) {
        line << "total " << total;
      } else {
        line << "stopped: " << error;
        status = 3;
      }
    };
    if (scenario == "none") loopFailing(-1, 0);
    if (scenario == "first-level") loopFailing(1, 1);
    if (scenario == "middle-level") loopFailing(2, 2);
    if (scenario == "after-the-loop") loopFailing(0, kLevels + 1);
    if (scenario == "shares") {
      // Rank 1 cannot read its share; the others hold 10 x (rank + 1) lines, items up to 5 x rank.
      const bool ok = rank != 1;
      const apriori::distributed::ShareTotals totals =
          apriori::distributed::combineShares(comm, ok, 10 * (rank + 1), 5 * rank);
      line << "first failure " << totals.firstFailure << ", transactions " << totals.transactions
           << ", items " << totals.numItems << ", lines before "
           << comm.sumOfLowerRanks(10 * (rank + 1));
    }
    std::cout << line.str() << std::endl;
  }
  MPI_Finalize();
  return status;
}

// Under mpirun, this executable runs the scenario and nothing else.
const bool kScenarioRan = [] {
  if (const char* scenario = std::getenv(kScenarioVariable)) std::exit(runScenario(scenario));
  return false;
}();

std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

test_support::RunResult runUnderMpirun(const std::string& scenario, int processes) {
  mpi_test::allowRunAsRoot();
  std::vector<std::string> args = {"-s", "KILL", std::to_string(mpi_test::kTimeoutSeconds),
                                   mpi_test::kMpirun};
  for (const std::string& option : mpi_test::mpirunOptions()) args.push_back(option);
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) throw std::runtime_error("cannot find this executable");
  const std::vector<std::string> rest = {"-x", std::string(kScenarioVariable) + "=" + scenario,
                                         "-np", std::to_string(processes), self};
  args.insert(args.end(), rest.begin(), rest.end());
  test_support::TempDir dir;
  return test_support::runProgram("/usr/bin/timeout", args, "", dir.path(),
                                  mpi_test::kTimeoutSeconds + 30);
}

struct ScenarioCase {
  const char* name;
  int exitCode;
  std::vector<std::string> lines;  // sorted
};

void PrintTo(const ScenarioCase& c, std::ostream* out) { *out << c.name; }

class Agreement : public testing::TestWithParam<ScenarioCase> {};

TEST_P(Agreement, EveryProcessEndsTheSameWay) {
  (void)kScenarioRan;
  const ScenarioCase& c = GetParam();
  const auto got = runUnderMpirun(c.name, 3);
  ASSERT_EQ(got.signal, 0) << "a process was left waiting:\n" << got.stdoutText << got.stderrText;
  EXPECT_EQ(got.exitCode, c.exitCode) << got.stderrText;
  EXPECT_EQ(sortedLines(got.stdoutText), c.lines) << got.stderrText;
}

// Sums per level: 1 + 2 + 3 = 6 in every element; three levels, two elements read each.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, Agreement,
    testing::Values(
        ScenarioCase{"none", 0, {"rank 0: total 36", "rank 1: total 36", "rank 2: total 36"}},
        ScenarioCase{"first-level",
                     3,
                     {"rank 0: stopped: rank 1 failed at level 1",
                      "rank 1: stopped: rank 1 failed at level 1",
                      "rank 2: stopped: rank 1 failed at level 1"}},
        ScenarioCase{"middle-level",
                     3,
                     {"rank 0: stopped: rank 2 failed at level 2",
                      "rank 1: stopped: rank 2 failed at level 2",
                      "rank 2: stopped: rank 2 failed at level 2"}},
        ScenarioCase{
            "after-the-loop",
            3,
            {"rank 0: stopped: failed after the loop", "rank 1: stopped: failed after the loop",
             "rank 2: stopped: failed after the loop"}},
        ScenarioCase{"shares",
                     0,
                     {"rank 0: first failure 1, transactions 40, items 10, lines before 0",
                      "rank 1: first failure 1, transactions 40, items 10, lines before 10",
                      "rank 2: first failure 1, transactions 40, items 10, lines before 30"}}),
    [](const testing::TestParamInfo<ScenarioCase>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
