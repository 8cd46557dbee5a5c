// The shared output file on a disk that fills up during the collective
// write (a small tmpfs, as root; mpirun forwards SIGXFSZ to the job, so a
// file size limit cannot stand in for it as for apriori-mine): every
// process stops with status 1 and one message naming the failure, no
// temporary file is left, and the older output stays as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/distributed/mpi_run.h"

namespace {

using test_support::TempDir;

std::string quoted(const std::string& word) { return "'" + word + "'"; }

// Every subset of 16 items is frequent: about 65,000 itemsets, 1.6 MB of text.
std::string data() {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n";
  return text;
}

std::string mpirun(const std::string& output) {
  std::string command = quoted(mpi_test::kMpirun);
  for (const std::string& option : mpi_test::mpirunOptions()) command += " " + option;
  return command + " -np 3 " + quoted(mpi_test::kBin + "/apriori-mpi") +
         " data.txt --support 10 --output " + output;
}

struct DiskCase {
  const char* name;
  bool needsRoot;
  std::string script;  // leaves the output's folder in $DISK; 90: cannot be set up
  std::string message;
};

void PrintTo(const DiskCase& c, std::ostream* out) { *out << c.name; }

class FullDisk : public testing::TestWithParam<DiskCase> {};

TEST_P(FullDisk, StopsEveryProcessAndKeepsTheOlderOutput) {
  const DiskCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  if (c.needsRoot && access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "needs unshare";
  TempDir dir;
  test_support::writeFile(dir / "data.txt", data());
  std::filesystem::create_directory(dir / "disk");
  mpi_test::allowRunAsRoot();
  const std::string script = "DISK=disk\n" + c.script +
                             "\necho older > disk/out.txt\n"
                             "timeout -s KILL " +
                             std::to_string(mpi_test::kTimeoutSeconds) + " " +
                             mpirun("disk/out.txt") +
                             "\nstatus=$?\n"
                             "cat disk/out.txt > kept.txt; ls disk > names.txt\n"
                             "exit $status\n";
  const std::vector<std::string> args =
      c.needsRoot
          ? std::vector<std::string>{"-m", "--propagation", "private", "/bin/bash", "-c", script}
          : std::vector<std::string>{"-c", script};
  const auto got = test_support::runProgram(c.needsRoot ? "/usr/bin/unshare" : "/bin/bash", args,
                                            "", dir.path(), mpi_test::kTimeoutSeconds + 30);
  if (got.exitCode == 90) GTEST_SKIP() << "cannot set up the disk here: " << got.stderrText;
  EXPECT_EQ(got.exitCode, 1) << got.stderrText;
  EXPECT_EQ(mpi_test::occurrences(got.stderrText, "apriori-mpi: "), 1) << got.stderrText;
  EXPECT_EQ(mpi_test::occurrences(got.stderrText, c.message), 1) << got.stderrText;
  EXPECT_EQ(test_support::readFile(dir / "kept.txt"), "older\n");
  EXPECT_EQ(test_support::readFile(dir / "names.txt"), "out.txt\n");
}

INSTANTIATE_TEST_SUITE_P(
    Disks, FullDisk,
    testing::Values(DiskCase{"SmallTmpfs", true,
                             "mount -t tmpfs -o size=512k tmpfs \"$DISK\" || exit 90",
                             "No space left on device"}),
    [](const testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

}  // namespace
