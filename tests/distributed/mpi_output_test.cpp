// Where the itemsets go when standard output cannot take them. Under mpirun
// a process's standard output is a pipe to mpirun, which drops what it
// cannot write and still ends with status 0: apriori-mpi refuses to write
// itemsets there (they need --output), so a full disk or a closed pipe can
// never pass for success. Started alone (one process, no launcher),
// standard output is the process's own, written, flushed and checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/distributed/mpi_run.h"

namespace {

using test_support::TempDir;
using test_support::writeFile;

// Every subset of 13 items is frequent: 8191 itemsets, about 190 KB, more
// than a pipe holds, so that a writer to a pipe whose reader has gone always
// meets the closed end, however the two processes are scheduled.
std::string data() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "0 1 2 3 4 5 6 7 8 9 10 11 12\n";
  return text;
}

std::string quoted(const std::string& word) { return "'" + word + "'"; }

// `command` in bash, in `dir`; its exit status is the script's.
test_support::RunResult shell(const std::string& command, const TempDir& dir) {
  mpi_test::allowRunAsRoot();
  return test_support::runProgram("/bin/bash", {"-c", command}, "", dir.path(),
                                  mpi_test::kTimeoutSeconds + 30);
}

std::string mpirun(int processes, const std::string& args) {
  std::string command = "timeout -s KILL " + std::to_string(mpi_test::kTimeoutSeconds) + " " +
                        quoted(mpi_test::kMpirun);
  for (const std::string& option : mpi_test::mpirunOptions()) command += " " + option;
  return command + " -np " + std::to_string(processes) + " " +
         quoted(mpi_test::kBin + "/apriori-mpi") + " " + args;
}

// With SIGPIPE at its default, as from a shell: the test runner ignores it,
// and an ignored signal stays ignored in every program it starts.
std::string alone(const std::string& args) {
  return "timeout -s KILL " + std::to_string(mpi_test::kTimeoutSeconds) +
         " env --default-signal=PIPE " + quoted(mpi_test::kBin + "/apriori-mpi") + " " + args;
}

struct OutputCase {
  const char* name;
  std::string command;  // run in a folder holding data.txt
  int exitCode;
  std::string message;  // once on standard error; "" for none at all
  bool writesFile;      // out.txt holds apriori-mine's output
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class StandardOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(StandardOutput, NeverLosesItemsetsQuietly) {
  const OutputCase& c = GetParam();
  TempDir dir;
  writeFile(dir / "data.txt", data());
  const auto expected = mpi_test::runMine({"data.txt", "--support", "20"}, dir.path());
  ASSERT_EQ(expected.exitCode, 0) << expected.stderrText;
  ASSERT_GT(expected.stdoutText.size(), std::size_t{1} << 17);
  const auto got = shell(c.command, dir);
  ASSERT_EQ(got.signal, 0) << got.stderrText;
  EXPECT_EQ(got.exitCode, c.exitCode) << got.stderrText;
  if (c.message.empty()) {
    EXPECT_EQ(got.stderrText, "");
  } else {
    EXPECT_EQ(mpi_test::occurrences(got.stderrText, c.message), 1) << got.stderrText;
    EXPECT_EQ(mpi_test::occurrences(got.stderrText, "apriori-mpi: "), 1) << got.stderrText;
  }
  if (c.writesFile) {
    EXPECT_EQ(test_support::readFile(dir / "out.txt"), expected.stdoutText);
  } else {
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
  }
}

const std::string kRefused = "apriori-mpi: the itemsets need --output FILE under mpirun";
const std::string kArgs = "data.txt --support 20";

// PIPESTATUS[0]: the status of the program, not of the reader that closed the pipe.
const std::string kProgramStatus = "; exit ${PIPESTATUS[0]}";

INSTANTIATE_TEST_SUITE_P(
    Cases, StandardOutput,
    testing::Values(
        OutputCase{"MpirunToAFullDisk", mpirun(2, kArgs) + " >/dev/full", 1, kRefused, false},
        OutputCase{"MpirunToAClosedPipe", mpirun(2, kArgs) + " | true" + kProgramStatus, 1,
                   kRefused, false},
        OutputCase{"MpirunToAClosedDescriptor", mpirun(2, kArgs) + " >&-", 1, kRefused, false},
        OutputCase{"MpirunOneProcessToAFullDisk", mpirun(1, kArgs) + " >/dev/full", 1, kRefused,
                   false},
        // With --output, standard output plays no part.
        OutputCase{"MpirunWithOutputFile", mpirun(2, kArgs + " --output out.txt") + " >/dev/full",
                   0, "", true},
        // Alone, the process's own standard output: checked like a file.
        OutputCase{"AloneToAFullDisk", alone(kArgs) + " >/dev/full", 1,
                   "apriori-mpi: cannot write standard output: No space left on device", false},
        OutputCase{"AloneToAClosedPipe", alone(kArgs) + " | true" + kProgramStatus, 1,
                   "apriori-mpi: cannot write standard output: Broken pipe", false},
        OutputCase{"AloneToAFile", alone(kArgs) + " >out.txt", 0, "", true}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

}  // namespace
