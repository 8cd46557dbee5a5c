// Faults that need a moment inside a run: the file changes after the
// processes agreed on its size and before a process reads it, or the mining
// runs out of memory inside a parallel region on one process. The test runs
// this executable itself under mpirun; each process runs apriori-mpi's own
// run (apriori::distributed::runMpiMiner) with the fault injected through the run's
// test point (MpiHooks::afterSizeAgreement) or a design that wraps a real
// one and throws std::bad_alloc from an OpenMP region. Nothing of this is in
// apriori-mpi itself.
#include <gtest/gtest.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "distributed/mpi_miner.h"
#include "mining/designs/design.h"
#include "mining/parallel.h"
#include "tests/distributed/mpi_run.h"

using namespace apriori::data;
using namespace apriori::mining;

namespace {

constexpr const char* kScenarioVariable = "APRIORI_INJECTION_SCENARIO";

// 40 lines of 10 bytes, items 1 to 5 in every line.
std::string fortyLines() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "1 2 3 4 5\n";
  return text;
}

// The design that fails: vertical, except that process `failRank` throws
// std::bad_alloc from a parallel loop just before its `failAt`-th count sum.
int failRank = -1;
int failAt = 0;

class FailingMiner : public Miner {
 public:
  explicit FailingMiner(std::unique_ptr<Miner> inner) : inner_(std::move(inner)) {}
  std::size_t bytes() const override { return inner_->bytes(); }
  void mine(const MineParams& params, ItemsetReceiver& out) override {
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    int calls = 0;
    const CountSum sum = [&](std::span<std::int64_t> counts) {
      if (++calls == failAt && rank == failRank) {
        parallelFor(64, 2, 1, [](std::size_t i) {
          if (i == 37) throw std::bad_alloc();
        });
      }
      (*params.sum)(counts);
    };
    MineParams wrapped = params;
    wrapped.sum = &sum;
    inner_->mine(wrapped, out);
  }

 private:
  std::unique_ptr<Miner> inner_;
};

std::unique_ptr<Miner> prepareFailing(const TransactionList& data, int threads) {
  return std::make_unique<FailingMiner>(findDesign("vertical")->prepare(data, threads));
}

const Design kFailing{"failing", "vertical, failing on one process", true, false, &prepareFailing};

// Each process prints "rank R: status S". Returns the status.
int runScenario(const std::string& scenario) {
  MPI_Init(nullptr, nullptr);
  int status = 0;
  {
    const apriori::distributed::Communicator comm;
    const int rank = comm.rank();
    apriori::distributed::MpiRunOptions options;
    options.input = "data.txt";
    std::string error;
    options.support = *parseSupport("2", error);
    options.design = findDesign("vertical");
    options.output = "out.txt";
    options.verify = true;
    apriori::distributed::MpiHooks context;
    if (scenario == "shrinks") {
      // Rank 1 cuts the file to 250 bytes, and every process reads after
      // that (a process that had read the whole file first would say that
      // the size changed instead).
      context.afterSizeAgreement = [rank] {
        if (rank == 1 && truncate("data.txt", 250) != 0) std::abort();
        MPI_Barrier(MPI_COMM_WORLD);
      };
    } else if (scenario == "grows") {
      context.afterSizeAgreement = [rank] {
        if (rank == 1) std::ofstream("data.txt", std::ios::app) << "1 2 3 4 5\n";
      };
    } else if (scenario == "rewritten-before-every-read") {
      // Same size, other bytes, before anyone reads: one consistent file.
      context.afterSizeAgreement = [rank] {
        if (rank == 0) {
          std::fstream file("data.txt", std::ios::in | std::ios::out | std::ios::binary);
          file.seekp(20);
          file << "1 2 3 4 6\n";
        }
        MPI_Barrier(MPI_COMM_WORLD);
      };
    } else if (scenario == "memory-rank-1-level-2") {
      failRank = 1;
      failAt = 2;
      options.design = &kFailing;
    } else if (scenario == "eclat-dealt") {
      // Without a thread to answer requests, rank 0 deals the units out in advance.
      options.design = findDesign("eclat");
      context.dealt = true;
    } else if (scenario == "memory-rank-0-level-1") {
      failRank = 0;
      failAt = 1;
      options.design = &kFailing;
    }
    status = apriori::distributed::runMpiMiner(options, comm, std::cerr, context);
    std::cout << "rank " << rank << ": status " << status << std::endl;
  }
  MPI_Finalize();
  return status;
}

// Under mpirun, this executable runs the scenario and nothing else: from
// the test environment's set-up, once every static object (the design
// registry among them) is built.
class ScenarioEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (const char* scenario = std::getenv(kScenarioVariable)) std::exit(runScenario(scenario));
  }
};
testing::Environment* const kScenarioEnvironment =
    testing::AddGlobalTestEnvironment(new ScenarioEnvironment);

// The processes' "rank R: ..." lines, sorted (the test framework's own lines left out).
std::vector<std::string> rankLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("rank ", 0) == 0) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

struct InjectionCase {
  const char* name;
  int processes;
  int status;           // of every process
  std::string message;  // once on standard error; "" for a run that succeeds
  // The file whose itemsets (by apriori-mine) out.txt then holds; none when null.
  std::string (*mined)() = nullptr;
  // apriori-mine's options for those itemsets, after the support.
  std::vector<std::string> mineOptions = {"--design", "vertical"};
};

void PrintTo(const InjectionCase& c, std::ostream* out) { *out << c.name; }

class Injected : public testing::TestWithParam<InjectionCase> {};

TEST_P(Injected, EveryProcessEndsTheSameWayWithOneMessage) {
  (void)kScenarioEnvironment;
  const InjectionCase& c = GetParam();
  test_support::TempDir dir;
  test_support::writeFile(dir / "data.txt", fortyLines());
  mpi_test::allowRunAsRoot();
  std::vector<std::string> args = {"-s", "KILL", std::to_string(mpi_test::kTimeoutSeconds),
                                   mpi_test::kMpirun};
  for (const std::string& option : mpi_test::mpirunOptions()) args.push_back(option);
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const std::vector<std::string> rest = {"-x", std::string(kScenarioVariable) + "=" + c.name, "-np",
                                         std::to_string(c.processes), self};
  args.insert(args.end(), rest.begin(), rest.end());
  const auto got = test_support::runProgram("/usr/bin/timeout", args, "", dir.path(),
                                            mpi_test::kTimeoutSeconds + 30);
  ASSERT_EQ(got.signal, 0) << "a process was left waiting:\n" << got.stdoutText << got.stderrText;
  std::vector<std::string> expected;
  for (int r = 0; r < c.processes; ++r) {
    expected.push_back("rank " + std::to_string(r) + ": status " + std::to_string(c.status));
  }
  EXPECT_EQ(rankLines(got.stdoutText), expected) << got.stderrText;
  if (c.message.empty()) {
    EXPECT_EQ(mpi_test::occurrences(got.stderrText, "apriori-mpi: "), 0) << got.stderrText;
    EXPECT_EQ(mpi_test::occurrences(got.stderrText, "PASS: "), 1) << got.stderrText;
  } else {
    EXPECT_EQ(mpi_test::occurrences(got.stderrText, c.message), 1) << got.stderrText;
    EXPECT_EQ(mpi_test::occurrences(got.stderrText, "apriori-mpi: "), 1) << got.stderrText;
    EXPECT_EQ(mpi_test::occurrences(got.stderrText, "PASS"), 0) << got.stderrText;
  }
  if (c.mined == nullptr) {
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
  } else {
    const test_support::TempDir other;
    test_support::writeFile(other / "data.txt", c.mined());
    std::vector<std::string> mineArgs = {"data.txt", "--support", "2"};
    mineArgs.insert(mineArgs.end(), c.mineOptions.begin(), c.mineOptions.end());
    const auto expected = mpi_test::runMine(mineArgs, other.path());
    ASSERT_EQ(expected.exitCode, 0) << expected.stderrText;
    EXPECT_EQ(test_support::readFile(dir / "out.txt"), expected.stdoutText);
  }
}

// The file as rank 0 rewrites it before anyone reads.
std::string rewritten() {
  std::string text = fortyLines();
  text.replace(20, 10, "1 2 3 4 6\n");
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, Injected,
    testing::Values(
        // The share reader used to end quietly where the file ended: 25 of
        // the 40 transactions mined, PASS and status 0.
        InjectionCase{"shrinks", 2, 1,
                      "apriori-mpi: data.txt: the file ended after 250 of the 400 bytes the "
                      "processes agreed on: it changed during the run"},
        InjectionCase{"grows", 3, 1,
                      "apriori-mpi: data.txt: the file changed during the run (400 bytes when the "
                      "processes agreed on its size, 410 bytes after they read it)"},
        InjectionCase{"rewritten-before-every-read", 2, 0, "", rewritten},
        // --verify: the itemsets written size by size after the check.
        InjectionCase{"eclat-dealt", 3, 0, "", fortyLines, {"--verify"}},
        InjectionCase{"memory-rank-1-level-2", 3, 1,
                      "apriori-mpi: not enough memory for this file at this support (on rank 1)"},
        InjectionCase{"memory-rank-0-level-1", 2, 1,
                      "apriori-mpi: not enough memory for this file at this support (on rank 0)"}),
    [](const testing::TestParamInfo<InjectionCase>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
