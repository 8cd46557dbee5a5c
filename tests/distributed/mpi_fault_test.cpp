// Faults under the real mpirun: whichever process meets the fault, every
// process stops, within the timeout, with one message from rank 0 naming the
// file (and the line of the whole file, where there is one) and the same
// non-zero exit status; nothing is written.
#include <gtest/gtest.h>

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

TEST_P(StopsEveryProcess, WithOneMessageAndTheStatus) {
  const FaultCase& c = GetParam();
  TempDir dir;
  writeFile(dir / "data.txt", c.content);
  if (!c.other.empty()) writeFile(dir / "other.txt", c.other);
  const auto got = mpi_test::runGroups(c.groups, dir.path());
  ASSERT_EQ(got.signal, 0) << "a process was left waiting; killed after "
                           << mpi_test::kTimeoutSeconds << " s:\n"
                           << got.stderrText;
  EXPECT_EQ(got.exitCode, c.exitCode) << got.stderrText;
  EXPECT_EQ(mpi_test::occurrences(got.stderrText, c.message), 1) << got.stderrText;
  EXPECT_EQ(got.stdoutText, "");
}

std::vector<std::string> args(std::vector<std::string> extra) {
  std::vector<std::string> all = {"data.txt", "--support", "2"};
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopsEveryProcess,
    testing::Values(
        FaultCase{"MissingFile",
                  "",
                  {{3, {"missing.txt", "--support", "2"}}},
                  1,
                  "apriori-mpi: missing.txt: cannot open the file"},
        // mpirun's "A : B" form: ranks 0 and 1 read data.txt, rank 2 a path it cannot open.
        FaultCase{"OneProcessCannotOpen",
                  fortyLines(),
                  {{2, args({})}, {1, {"gone.txt", "--support", "2"}}},
                  1,
                  "apriori-mpi: gone.txt: cannot open the file"},
        // A copy per node that is not the same file: the shares would not meet.
        FaultCase{"CopiesOfDifferentSizes",
                  fortyLines(),
                  {{2, args({})}, {1, {"other.txt", "--support", "2"}}},
                  1,
                  "apriori-mpi: data.txt: the processes see different sizes (400 and 401 bytes)",
                  fortyLines() + "\n"},
        FaultCase{"FolderInsteadOfFile", "", {{2, {".", "--support", "2"}}}, 1, "apriori-mpi: .:"},
        FaultCase{"TooLargeItemInTheLastShare",
                  withTooLargeItem(38),
                  {{4, args({})}},
                  1,
                  "apriori-mpi: data.txt:38: item 9999999999 is too large"},
        FaultCase{"TooLargeItemInAMiddleShare",
                  withTooLargeItem(21),
                  {{4, args({})}},
                  1,
                  "apriori-mpi: data.txt:21: item 9999999999 is too large"},
        FaultCase{"TooLargeItemInTheFirstShare",
                  withTooLargeItem(2),
                  {{3, args({})}},
                  1,
                  "apriori-mpi: data.txt:2: item 9999999999 is too large"},
        FaultCase{"SupportOfTheWrongForm",
                  fortyLines(),
                  {{3, {"data.txt", "--support", "two"}}},
                  2,
                  "apriori-mpi: --support \"two\""},
        FaultCase{"SupportAboveTheTransactions",
                  fortyLines(),
                  {{3, {"data.txt", "--support", "41"}}},
                  2,
                  "apriori-mpi: --support \"41\": above the 40 transactions of data.txt"},
        FaultCase{"UnknownOption",
                  fortyLines(),
                  {{3, args({"--bogus"})}},
                  109,
                  "The following argument was not expected: --bogus"},
        FaultCase{"DesignThatCannotDistribute",
                  fortyLines(),
                  {{2, args({"--design", "serial"})}},
                  105,
                  "\"serial\" cannot mine over processes"},
        FaultCase{"NoThreads",
                  fortyLines(),
                  {{2, args({"--threads", "0"})}},
                  1,
                  "apriori-mpi: --threads 0: the thread count must be from 1"},
        FaultCase{"UnwritableOutput",
                  fortyLines(),
                  {{2, args({"--output", "no/such/folder/out.txt"})}},
                  1,
                  "apriori-mpi: cannot write no/such/folder/out.txt"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Two bad lines in different shares: the message names the first line of the file.
TEST(ShareFault, TheLowestFailingShareIsReported) {
  TempDir dir;
  std::string text = withTooLargeItem(35);
  text.replace(4 * 10, 10, "8888888888\n");  // line 5, in share 0 of 4
  writeFile(dir / "data.txt", text);
  const auto got = mpi_test::runMpi(4, args({}), dir.path());
  ASSERT_EQ(got.signal, 0) << got.stderrText;
  EXPECT_EQ(got.exitCode, 1);
  EXPECT_EQ(mpi_test::occurrences(got.stderrText, "apriori-mpi: "), 1) << got.stderrText;
  EXPECT_NE(got.stderrText.find("apriori-mpi: data.txt:5: item 8888888888"), std::string::npos)
      << got.stderrText;
}

// A failed run leaves an existing output file as it was.
TEST(ShareFault, LeavesTheOutputFileAsItWas) {
  TempDir dir;
  writeFile(dir / "data.txt", withTooLargeItem(40));
  writeFile(dir / "out.txt", "older\n");
  const auto got = mpi_test::runMpi(2, args({"--output", "out.txt"}), dir.path());
  ASSERT_EQ(got.signal, 0) << got.stderrText;
  EXPECT_EQ(got.exitCode, 1) << got.stderrText;
  EXPECT_EQ(test_support::readFile(dir / "out.txt"), "older\n");
}

}  // namespace
