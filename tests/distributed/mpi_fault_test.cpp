// Faults under the real mpirun: whichever process meets the fault, every
// process stops, within the timeout, with one message from rank 0 naming the
// file (and the line of the whole file, where there is one) or the option,
// and the same non-zero exit status; nothing is written and no file is left
// behind. Processes with other arguments than rank 0's are started with
// mpirun's "A : B" form.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/distributed/mpi_run.h"

namespace {

using test_support::TempDir;
using test_support::writeFile;

// 40 lines of 10 bytes: the nominal shares of 4 processes start at lines 11, 21 and 31.
std::string fortyLines() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "1 2 3 4 5\n";
  return text;
}

// The same with line `line` (1-based) holding an item beyond 2^31.
std::string withTooLargeItem(int line) {
  std::string text = fortyLines();
  text.replace(static_cast<std::size_t>(line - 1) * 10, 10, "9999999999\n");
  return text;
}

struct FaultCase {
  const char* name;
  std::string content;  // of data.txt
  std::vector<mpi_test::Group> groups;
  int exitCode;
  std::string message;     // expected once on standard error
  std::string other = {};  // of other.txt, when not empty
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class StopsEveryProcess : public testing::TestWithParam<FaultCase> {};

// The names in `dir`.
std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST_P(StopsEveryProcess, WithOneMessageAndTheStatus) {
  const FaultCase& c = GetParam();
  TempDir dir;
  writeFile(dir / "data.txt", c.content);
  if (!c.other.empty()) writeFile(dir / "other.txt", c.other);
  const std::set<std::string> before = namesIn(dir.path());
  const auto got = mpi_test::runGroups(c.groups, dir.path());
  ASSERT_EQ(got.signal, 0) << "a process was left waiting; killed after "
                           << mpi_test::kTimeoutSeconds << " s:\n"
                           << got.stderrText;
  EXPECT_EQ(got.exitCode, c.exitCode) << got.stderrText;
  EXPECT_EQ(mpi_test::occurrences(got.stderrText, c.message), 1) << got.stderrText;
  // One message: the program's prefix at most once (the parser's own words have none).
  EXPECT_LE(mpi_test::occurrences(got.stderrText, "apriori-mpi: "), 1) << got.stderrText;
  EXPECT_EQ(got.stdoutText, "");
  // No output, no temporary file beside it.
  EXPECT_EQ(namesIn(dir.path()), before);
}

// The file, support 2, the output file, then `extra`.
std::vector<std::string> args(std::vector<std::string> extra, std::string file = "data.txt") {
  std::vector<std::string> all = {file, "--support", "2", "--output", "out.txt"};
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

// fortyLines() with line `line` (1-based) changed, the size kept.
std::string fortyLinesChangedAt(int line) {
  std::string text = fortyLines();
  text.replace(static_cast<std::size_t>(line - 1) * 10, 10, "1 2 3 4 6\n");
  return text;
}

// Rank 0 runs with the common arguments plus `first`, rank 1 with `second`.
std::vector<mpi_test::Group> twoWays(std::vector<std::string> first,
                                     std::vector<std::string> second) {
  return {{1, args(std::move(first))}, {1, args(std::move(second))}};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopsEveryProcess,
    testing::Values(
        FaultCase{"MissingFile",
                  "",
                  {{3, args({}, "missing.txt")}},
                  1,
                  "apriori-mpi: missing.txt: cannot open the file"},
        // mpirun's "A : B" form: ranks 0 and 1 read data.txt, rank 2 a path it cannot open.
        FaultCase{"OneProcessCannotOpen",
                  fortyLines(),
                  {{2, args({})}, {1, args({}, "gone.txt")}},
                  1,
                  "apriori-mpi: gone.txt: cannot open the file"},
        // A copy per node that is not the same file: the shares would not meet.
        FaultCase{"CopiesOfDifferentSizes",
                  fortyLines(),
                  {{2, args({})}, {1, args({}, "other.txt")}},
                  1,
                  "apriori-mpi: data.txt: the processes see different sizes (400 and 401 bytes)",
                  fortyLines() + "\n"},
        // The same size, other bytes: in the last process's own share...
        FaultCase{"CopiesOfTheSameSizeDifferingInTheShareRead",
                  fortyLines(),
                  {{2, args({})}, {1, args({}, "other.txt")}},
                  1,
                  "apriori-mpi: data.txt: the processes read different contents (rank 0 and rank "
                  "2, both 400 bytes)",
                  fortyLinesChangedAt(35)},
        // ... or only where another process's share lies: the checksum is of the whole file.
        FaultCase{"CopiesOfTheSameSizeDifferingElsewhere",
                  fortyLines(),
                  {{2, args({})}, {1, args({}, "other.txt")}},
                  1,
                  "apriori-mpi: data.txt: the processes read different contents (rank 0 and rank "
                  "2, both 400 bytes)",
                  fortyLinesChangedAt(3)},
        // Reported as 0 bytes, yet it has content: split by size, every share would be empty.
        FaultCase{"SizeZeroWithContent",
                  "",
                  {{2, args({}, "/proc/cpuinfo")}},
                  1,
                  "apriori-mpi: /proc/cpuinfo: the system reports a size of 0 bytes for a file "
                  "that has content"},
        FaultCase{"FolderInsteadOfFile", "", {{2, args({}, ".")}}, 1, "apriori-mpi: .:"},
        FaultCase{"TooLargeItemInTheLastShare",
                  withTooLargeItem(38),
                  {{4, args({})}},
                  1,
                  "apriori-mpi: data.txt:38:1: item 9999999999 is too large"},
        FaultCase{"TooLargeItemInAMiddleShare",
                  withTooLargeItem(21),
                  {{4, args({})}},
                  1,
                  "apriori-mpi: data.txt:21:1: item 9999999999 is too large"},
        FaultCase{"TooLargeItemInTheFirstShare",
                  withTooLargeItem(2),
                  {{3, args({})}},
                  1,
                  "apriori-mpi: data.txt:2:1: item 9999999999 is too large"},
        FaultCase{"SupportOfTheWrongForm",
                  fortyLines(),
                  {{3, {"data.txt", "--support", "two", "--output", "out.txt"}}},
                  2,
                  "apriori-mpi: --support \"two\""},
        FaultCase{"SupportAboveTheTransactions",
                  fortyLines(),
                  {{3, {"data.txt", "--support", "41", "--output", "out.txt"}}},
                  2,
                  "apriori-mpi: --support \"41\": above the 40 transactions of data.txt"},
        FaultCase{"UnknownOption",
                  fortyLines(),
                  {{3, args({"--bogus"})}},
                  2,
                  "The following argument was not expected: --bogus"},
        FaultCase{"DesignThatCannotDistribute",
                  fortyLines(),
                  {{2, args({"--design", "serial"})}},
                  2,
                  "\"serial\" cannot mine over processes"},
        FaultCase{"NoThreads",
                  fortyLines(),
                  {{2, args({"--threads", "0"})}},
                  1,
                  "apriori-mpi: --threads 0: the thread count must be from 1"},
        FaultCase{"UnwritableOutput",
                  fortyLines(),
                  {{2, {"data.txt", "--support", "2", "--output", "no/such/folder/out.txt"}}},
                  1,
                  "apriori-mpi: cannot write no/such/folder/out.txt"},
        // Itemsets for standard output under mpirun: mpirun would drop what it cannot write.
        FaultCase{"StandardOutputUnderMpirun",
                  fortyLines(),
                  {{2, {"data.txt", "--support", "2"}}},
                  1,
                  "apriori-mpi: the itemsets need --output FILE under mpirun"},
        FaultCase{"DashForStandardOutputUnderMpirun",
                  fortyLines(),
                  {{1, {"data.txt", "--support", "2", "-o", "-"}}},
                  1,
                  "apriori-mpi: the itemsets need --output FILE under mpirun"},
        // Processes started with other options than rank 0's, either side.
        FaultCase{"VerifyOnOneSide", fortyLines(), twoWays({}, {"--verify"}), 1,
                  "apriori-mpi: the processes were started with different options: --verify is "
                  "not given on rank 0 and given on rank 1"},
        FaultCase{"TimingsOnRankZero", fortyLines(), twoWays({"--timings"}, {}), 1,
                  "apriori-mpi: the processes were started with different options: --times is "
                  "given on rank 0 and not given on rank 1"},
        FaultCase{"OtherSupport",
                  fortyLines(),
                  {{2, args({})}, {1, {"data.txt", "--support", "3", "--output", "out.txt"}}},
                  1,
                  "apriori-mpi: the processes were started with different options: --support is "
                  "\"2\" on rank 0 and \"3\" on rank 2"},
        FaultCase{"OtherDesign", fortyLines(),
                  twoWays({"--design", "vertical"}, {"--design", "count-distribution"}), 1,
                  "--design is vertical on rank 0 and count-distribution on rank 1"},
        FaultCase{"OtherThreads", fortyLines(), twoWays({}, {"--threads", "2"}), 1,
                  "--threads is 1 on rank 0 and 2 on rank 1"},
        FaultCase{"OtherOutput",
                  fortyLines(),
                  {{1, args({})}, {1, {"data.txt", "--support", "2", "--output", "else.txt"}}},
                  1,
                  "--output is \"out.txt\" on rank 0 and \"else.txt\" on rank 1"},
        FaultCase{"OutputOnRankZeroOnly",
                  fortyLines(),
                  {{1, args({})}, {1, {"data.txt", "--support", "2"}}},
                  1,
                  "--output is \"out.txt\" on rank 0 and standard output on rank 1"},
        // A process that refuses its own arguments stops the others too.
        FaultCase{"UnknownOptionOnRankOne", fortyLines(), twoWays({}, {"--bogus"}), 2,
                  "apriori-mpi: the processes were started with different arguments: rank 1 "
                  "refused its own: The following argument was not expected: --bogus"},
        FaultCase{"BadSupportOnRankTwo",
                  fortyLines(),
                  {{2, args({})}, {1, {"data.txt", "--support", "two", "--output", "out.txt"}}},
                  2,
                  "apriori-mpi: the processes were started with different arguments: rank 2 "
                  "refused its own: --support \"two\""},
        FaultCase{"HelpOnRankOne", fortyLines(), twoWays({}, {"--help"}), 1,
                  "apriori-mpi: the processes were started with different arguments: rank 1 was "
                  "asked for --help"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Two bad lines in different shares: the message names the first line of the file.
TEST(ShareFault, TheLowestFailingShareIsReported) {
  TempDir dir;
  std::string text = withTooLargeItem(35);
  text.replace(4 * 10, 10, "8888888888\n");  // line 5, in share 0 of 4
  writeFile(dir / "data.txt", text);
  const auto got = mpi_test::runMpi(4, args({}), dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
  ASSERT_EQ(got.signal, 0) << got.stderrText;
  EXPECT_EQ(got.exitCode, 1);
  EXPECT_EQ(mpi_test::occurrences(got.stderrText, "apriori-mpi: "), 1) << got.stderrText;
  EXPECT_NE(got.stderrText.find("apriori-mpi: data.txt:5:1: item 8888888888"), std::string::npos)
      << got.stderrText;
}

// A failed run leaves an existing output file as it was.
TEST(ShareFault, LeavesTheOutputFileAsItWas) {
  TempDir dir;
  writeFile(dir / "data.txt", withTooLargeItem(40));
  writeFile(dir / "out.txt", "older\n");
  const auto got = mpi_test::runMpi(2, args({}), dir.path());
  ASSERT_EQ(got.signal, 0) << got.stderrText;
  EXPECT_EQ(got.exitCode, 1) << got.stderrText;
  EXPECT_EQ(test_support::readFile(dir / "out.txt"), "older\n");
}

}  // namespace
