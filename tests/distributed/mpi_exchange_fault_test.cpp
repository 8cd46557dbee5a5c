// A lack of memory on one process at each exchange of an eclat run over
// processes (the item labels, the items of long rows, the item counts, the rows, the root's pair
// counts, the offsets, the itemsets sent to rank 0 or to every process, the
// rows from standard input, the timings) never leaves the others waiting:
// thrown before the exchange, every process stops with one message and
// status 1; thrown inside it, the failing process names itself and the job
// ends. The test runs this executable itself under the real mpirun (with a
// timeout, so that a hang fails it); each process runs apriori-mpi's own run
// (apriori::distributed::runMpiMiner) with a communicator whose fault hook
// throws std::bad_alloc on one rank at one exchange. Nothing of this is in
// apriori-mpi itself.
#include <gtest/gtest.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "distributed/mpi_miner.h"
#include "mining/designs/design.h"
#include "tests/distributed/mpi_run.h"

using namespace apriori::mining;

namespace {

constexpr const char* kScenarioVariable = "APRIORI_EXCHANGE_FAULT";

// Rows of a small basket file (300 KB): sparse enough for a root of tid
// lists whose pairs are counted, with most items frequent at support 3.
std::string basketFile() {
  std::string text;
  for (int t = 0; t < 20000; ++t) {
    std::string row;
    for (int item = 1; item <= 300; ++item) {
      if ((t * 7 + item * item * 13 + t * item) % 293 >= 4) continue;
      if (!row.empty()) row += ' ';
      row += std::to_string(item);
    }
    text += (row.empty() ? "1" : row) + "\n";
  }
  return text;
}

// The run of each shape: which options reach which exchanges.
apriori::distributed::MpiRunOptions optionsFor(const std::string& shape) {
  apriori::distributed::MpiRunOptions options;
  std::string error;
  options.input = shape == "stdin" ? "-" : "data.txt";
  options.support = *parseSupport("3", error);
  options.design = findDesign("eclat");
  if (shape == "file") {
    options.output = "out.txt";
    options.times = true;
  } else if (shape == "verify") {
    options.output = "out.txt";
    options.verify = true;
  } else if (shape == "stdin") {
    options.output = "out.txt";
  }
  // "stdout": the itemsets to rank 0's standard output, no file.
  return options;
}

// APRIORI_EXCHANGE_FAULT = SHAPE|EXCHANGE|RANK|INSIDE, or SHAPE|list (rank
// 0 prints every exchange it reaches). Each process prints "rank R: status S".
int runScenario(const std::string& scenario) {
  std::vector<std::string> fields;
  std::istringstream in(scenario);
  for (std::string field; std::getline(in, field, '|');) fields.push_back(field);
  // As apriori-mpi: rank 0 hands units out from a thread of its own.
  int provided = MPI_THREAD_SINGLE;
  MPI_Init_thread(nullptr, nullptr, MPI_THREAD_SERIALIZED, &provided);
  int status = 0;
  {
    apriori::distributed::Communicator comm;
    const int rank = comm.rank();
    if (fields.at(1) == "list") {
      comm.setFaultHook([rank](const apriori::distributed::ExchangePoint& point) {
        if (rank == 0 && !point.inside) std::cout << "exchange: " << point.exchange << std::endl;
      });
    } else {
      const std::string exchange = fields.at(1);
      const int failRank = std::stoi(fields.at(2));
      const bool inside = fields.at(3) == "inside";
      comm.setFaultHook([=](const apriori::distributed::ExchangePoint& point) {
        if (rank == failRank && point.inside == inside && point.exchange == exchange) {
          throw std::bad_alloc();
        }
      });
    }
    status = apriori::distributed::runMpiMiner(optionsFor(fields.at(0)), comm, std::cerr);
    std::cout << "rank " << rank << ": status " << status << std::endl;
  }
  MPI_Finalize();
  return status;
}

// Under mpirun, this executable runs the scenario and nothing else.
class ScenarioEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (const char* scenario = std::getenv(kScenarioVariable)) std::exit(runScenario(scenario));
  }
};
testing::Environment* const kScenarioEnvironment =
    testing::AddGlobalTestEnvironment(new ScenarioEnvironment);

test_support::RunResult runUnderMpirun(const std::string& scenario, int processes,
                                       const std::filesystem::path& dir) {
  (void)kScenarioEnvironment;
  mpi_test::allowRunAsRoot();
  std::vector<std::string> args = {"-s", "KILL", std::to_string(mpi_test::kTimeoutSeconds),
                                   mpi_test::kMpirun};
  for (const std::string& option : mpi_test::mpirunOptions()) args.push_back(option);
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  EXPECT_GT(n, 0);
  const std::vector<std::string> rest = {"-x", std::string(kScenarioVariable) + "=" + scenario,
                                         "-np", std::to_string(processes), self};
  args.insert(args.end(), rest.begin(), rest.end());
  const std::string input = scenario.rfind("stdin|", 0) == 0 ? basketFile() : "";
  return test_support::runProgram("/usr/bin/timeout", args, input, dir,
                                  mpi_test::kTimeoutSeconds + 30);
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// What is left in the run's folder besides the input.
std::vector<std::string> leftBehind(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename() != "data.txt") names.push_back(entry.path().filename().string());
  }
  return names;
}

struct Shape {
  const char* name;
  int processes;
  std::vector<std::string> exchanges;  // every one of them is reached
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"file",
       3,
       {"exchange the item labels", "find the items of long rows", "exchange the item counts",
        "exchange the rows", "add up the root's pair counts", "agree on the itemsets' offsets",
        "collect the timings"}},
      {"stdout", 2, {"send the itemsets to rank 0"}},
      // From 4 processes of one thread the checker's rows come in ranges.
      {"verify", 4, {"exchange the rows", "send the itemsets to every process"}},
      {"stdin", 2, {"receive the rows from standard input"}},
  };
  return all;
}

TEST(ExchangeFault, EveryShapeReachesItsExchanges) {
  for (const Shape& shape : shapes()) {
    test_support::TempDir dir;
    test_support::writeFile(dir / "data.txt", basketFile());
    const auto got = runUnderMpirun(std::string(shape.name) + "|list", shape.processes, dir.path());
    ASSERT_EQ(got.signal, 0) << shape.name << ": a process was left waiting";
    ASSERT_EQ(got.exitCode, 0) << shape.name << ":\n" << got.stderrText;
    std::set<std::string> reached;
    for (const std::string& line : linesStartingWith(got.stdoutText, "exchange: ")) {
      reached.insert(line.substr(10));
    }
    for (const std::string& exchange : shape.exchanges) {
      EXPECT_TRUE(reached.count(exchange) == 1) << shape.name << " never reaches " << exchange;
    }
  }
}

struct FaultCase {
  std::string shape;
  int processes;
  std::string exchange;
  int rank;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.shape << ", " << c.exchange << ", rank " << c.rank;
}

std::vector<FaultCase> faultCases() {
  std::vector<FaultCase> cases;
  for (const Shape& shape : shapes()) {
    for (const std::string& exchange : shape.exchanges) {
      // Rank 0 (which speaks and writes) and the last rank.
      cases.push_back({shape.name, shape.processes, exchange, 0});
      cases.push_back({shape.name, shape.processes, exchange, shape.processes - 1});
    }
  }
  return cases;
}

// The output in place before the exchange: the timings come last.
std::vector<std::string> writtenBefore(const FaultCase& c) {
  if (c.exchange == "collect the timings") return {"out.txt"};
  return {};
}

class BeforeTheExchange : public testing::TestWithParam<FaultCase> {};

TEST_P(BeforeTheExchange, EveryProcessStopsWithOneMessage) {
  const FaultCase& c = GetParam();
  test_support::TempDir dir;
  test_support::writeFile(dir / "data.txt", basketFile());
  const auto got =
      runUnderMpirun(c.shape + "|" + c.exchange + "|" + std::to_string(c.rank) + "|before",
                     c.processes, dir.path());
  ASSERT_EQ(got.signal, 0) << "a process was left waiting:\n" << got.stderrText;
  // Only the timings come after the itemsets are in place: that run stands.
  const int status = writtenBefore(c).empty() ? 1 : 0;
  std::vector<std::string> expected;
  for (int r = 0; r < c.processes; ++r) {
    expected.push_back("rank " + std::to_string(r) + ": status " + std::to_string(status));
  }
  EXPECT_EQ(linesStartingWith(got.stdoutText, "rank "), expected) << got.stderrText;
  const std::string message =
      "not enough memory to " + c.exchange + " (on rank " + std::to_string(c.rank) + ")";
  EXPECT_EQ(mpi_test::occurrences(got.stderrText, message), 1) << got.stderrText;
  EXPECT_EQ(mpi_test::occurrences(got.stderrText, "apriori-mpi: "), 1) << got.stderrText;
  EXPECT_EQ(leftBehind(dir.path()), writtenBefore(c));
}

class InsideTheExchange : public testing::TestWithParam<FaultCase> {};

TEST_P(InsideTheExchange, TheFailingProcessEndsTheJob) {
  const FaultCase& c = GetParam();
  test_support::TempDir dir;
  test_support::writeFile(dir / "data.txt", basketFile());
  const auto got =
      runUnderMpirun(c.shape + "|" + c.exchange + "|" + std::to_string(c.rank) + "|inside",
                     c.processes, dir.path());
  ASSERT_EQ(got.signal, 0) << "a process was left waiting:\n" << got.stderrText;
  // timeout passes mpirun's status on: 124 and 137 would be its own.
  EXPECT_NE(got.exitCode, 0);
  EXPECT_NE(got.exitCode, 124);
  EXPECT_NE(got.exitCode, 137);
  const std::string message = "apriori-mpi: rank " + std::to_string(c.rank) +
                              ": not enough memory to " + c.exchange + "; ending every process";
  EXPECT_EQ(mpi_test::occurrences(got.stderrText, message), 1) << got.stderrText;
  // A process with nothing left to wait for may finish first (a sender of
  // a gather); the failing one never does.
  const std::vector<std::string> ended = linesStartingWith(got.stdoutText, "rank ");
  EXPECT_LT(ended.size(), static_cast<std::size_t>(c.processes)) << got.stdoutText;
  EXPECT_EQ(std::count(ended.begin(), ended.end(), "rank " + std::to_string(c.rank) + ": status 0"),
            0);
  EXPECT_EQ(leftBehind(dir.path()), writtenBefore(c));
}

std::string caseName(const testing::TestParamInfo<FaultCase>& info) {
  std::string name =
      info.param.shape + "_" + info.param.exchange + "_rank" + std::to_string(info.param.rank);
  for (char& ch : name) {
    if (std::isalnum(static_cast<unsigned char>(ch)) == 0) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Exchanges, BeforeTheExchange, testing::ValuesIn(faultCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Exchanges, InsideTheExchange, testing::ValuesIn(faultCases()), caseName);

}  // namespace
