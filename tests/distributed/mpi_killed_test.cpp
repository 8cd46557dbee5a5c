// A process killed mid-run (SIGKILL: it cannot clean up) under the real
// mpirun: the run ends with a non-zero status, within the timeout, and the
// survivors leave no temporary file beside the output, whose older content
// stays. Rank 0, which made the temporary file, is killed too.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "tests/distributed/mpi_run.h"

namespace {

using test_support::TempDir;

std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string quoted(const std::string& word) { return "'" + word + "'"; }

// Starts mpirun in the background, waits until the temporary output
// exists and a little longer, then kills the process of rank `rank`, found
// among mpirun's own children by the rank in its environment.
std::string killScript(int rank) {
  std::string mpirun = quoted(mpi_test::kMpirun);
  for (const std::string& option : mpi_test::mpirunOptions()) mpirun += " " + option;
  const std::string data = std::string(APRIORI_SOURCE_DIR) + "/data/samples/chess.dat";
  return mpirun + " -np 3 " + quoted(mpi_test::kBin + "/apriori-mpi") + " " + quoted(data) +
         " --support 500 --target maximal --output out.txt 2> mpirun.err &\n"
         "launcher=$!\n"
         "for i in $(seq 1 600); do ls out.txt.* >/dev/null 2>&1 && break; sleep 0.05; done\n"
         "sleep 0.3\n"
         "killed=0\n"
         "for child in $(cat /proc/$launcher/task/*/children); do\n"
         "  if tr '\\0' '\\n' < /proc/$child/environ | grep -qx OMPI_COMM_WORLD_RANK=" +
         std::to_string(rank) +
         "; then kill -KILL $child && killed=1; fi\n"
         "done\n"
         "wait $launcher; status=$?\n"
         "rm -f mpirun.err\n"
         "[ $killed = 1 ] || exit 99\n"
         "exit $status\n";
}

class KilledRank : public testing::TestWithParam<int> {};

TEST_P(KilledRank, EndsTheRunAndLeavesTheOlderOutputAlone) {
  TempDir dir;
  test_support::writeFile(dir / "out.txt", "older\n");
  mpi_test::allowRunAsRoot();
  const auto start = std::chrono::steady_clock::now();
  const auto got =
      test_support::runProgram("/usr/bin/timeout",
                               {"-s", "KILL", std::to_string(mpi_test::kTimeoutSeconds),
                                "/bin/bash", "-c", killScript(GetParam())},
                               "", dir.path(), mpi_test::kTimeoutSeconds + 30);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
  // mpirun ends with the killed process's status (137); a survivor left
  // waiting would hold it until the timeout.
  EXPECT_LT(seconds.count(), mpi_test::kTimeoutSeconds - 5) << "a survivor was left waiting";
  ASSERT_EQ(got.signal, 0) << got.stderrText;
  ASSERT_NE(got.exitCode, 99) << "the run ended before a process could be killed";
  EXPECT_NE(got.exitCode, 0) << got.stderrText;
  EXPECT_EQ(test_support::readFile(dir / "out.txt"), "older\n");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"out.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Ranks, KilledRank, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Rank" + std::to_string(info.param);
                         });

}  // namespace
