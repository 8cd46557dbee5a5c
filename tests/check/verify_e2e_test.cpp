// End-to-end tests of apriori-mine --check on inputs that are not itemset
// files: the real program, in a temporary folder, under an address-space
// limit where the build allows one, so that reading a device or an endless
// line until memory runs out would fail the test rather than the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/test_support.h"

namespace {

using test_support::RunResult;

const std::string kProgram = APRIORI_BIN_DIR "/apriori-mine";

using test_support::kSanitized;

class CheckInput : public testing::Test {
 protected:
  void SetUp() override { test_support::writeFile(dir / "ex.txt", "0 1 2\n0 1\n1 3\n0 2 3\n"); }

  // Runs `script` with bash in the folder, $MINE naming the program, under a
  // 300 MB address-space limit: far below what an unbounded read reaches.
  RunResult limited(const std::string& script) {
    const std::string limit = kSanitized ? "" : "ulimit -v 300000 && ";
    return test_support::runProgram(
        "/bin/bash", {"-c", "MINE='" + kProgram + "'; " + limit + script}, "", dir.path(), 60);
  }

  test_support::TempDir dir;
};

// Exactly one line, the program's own, and the status of a refused input.
testing::AssertionResult refusedWith(const RunResult& result, const std::string& message) {
  const std::string expected = "apriori-mine: " + message + "\n";
  if (result.signal == 0 && result.exitCode == 1 && result.stderrText == expected &&
      result.stdoutText.empty()) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "exit " << result.exitCode << ", signal " << result.signal << ", standard output:\n"
         << result.stdoutText << "standard error:\n"
         << result.stderrText << "expected:\n"
         << expected;
}

TEST_F(CheckInput, DevicesAreRefusedBeforeAnyByteIsRead) {
  for (const std::string device : {"/dev/zero", "/dev/urandom"}) {
    const RunResult result = limited("exec \"$MINE\" ex.txt --support 2 --check " + device);
    EXPECT_TRUE(refusedWith(result, device + ": is a character device, not an itemset file; give a "
                                             "regular file"));
  }
  const RunResult folder = limited("exec \"$MINE\" ex.txt --support 2 --check .");
  EXPECT_TRUE(refusedWith(folder, ".: is a folder, not an itemset file"));
}

// Endless bytes with no line end, through a pipe (which is read, as a FIFO
// is) and as a regular file of zeros far larger than the limit: both end at
// the longest line allowed, in bounded memory.
TEST_F(CheckInput, AnEndlessLineIsRefusedInBoundedMemory) {
  const std::string message =
      "line 1: longer than 16 MiB; not an itemset file (one itemset a line, e.g. \"1 3 5 "
      "(2480)\")";
  RunResult result = limited(
      "head -c 1000000000 /dev/zero 2>/dev/null | \"$MINE\" ex.txt --support 2 --check /dev/stdin; "
      "exit ${PIPESTATUS[1]}");
  EXPECT_TRUE(refusedWith(result, "/dev/stdin, " + message));
  // A sparse file: 4 GB of zeros that take no disk.
  result = limited("truncate -s 4G zeros && exec \"$MINE\" ex.txt --support 2 --check zeros");
  EXPECT_TRUE(refusedWith(result, "zeros, " + message));
  // Random bytes are refused at their first line.
  result = limited(
      "head -c 100000000 /dev/urandom 2>/dev/null | \"$MINE\" ex.txt --support 2 --check "
      "/dev/stdin; "
      "exit ${PIPESTATUS[1]}");
  EXPECT_EQ(result.exitCode, 1) << result.stderrText;
  EXPECT_EQ(result.stderrText.rfind("apriori-mine: /dev/stdin, line 1: ", 0), 0u)
      << result.stderrText;
  EXPECT_EQ(std::count(result.stderrText.begin(), result.stderrText.end(), '\n'), 1);
}

TEST_F(CheckInput, AReadErrorNamesTheFile) {
  const RunResult result = limited("exec \"$MINE\" ex.txt --support 2 --check /proc/self/mem");
  EXPECT_TRUE(refusedWith(result, "/proc/self/mem: cannot read the file: Input/output error"));
}

// The same checks through a file the program can read, for contrast: a right
// result passes, a wrong one fails naming the itemset.
TEST_F(CheckInput, ARegularFileIsChecked) {
  test_support::writeFile(dir / "r.txt", "0 (3)\n1 (3)\n2 (2)\n3 (2)\n1 0 (2)\n0 2 (2)\n");
  RunResult result = limited("exec \"$MINE\" ex.txt --support 2 --check r.txt");
  EXPECT_EQ(result.exitCode, 0) << result.stderrText;
  EXPECT_EQ(result.stderrText.rfind("PASS: 6 itemsets", 0), 0u) << result.stderrText;
  test_support::writeFile(dir / "r.txt", "0 (3)\n1 (3)\n2 (2)\n3 (2)\n1 0 (2)\n");
  result = limited("exec \"$MINE\" ex.txt --support 2 --check r.txt");
  EXPECT_EQ(result.exitCode, 1) << result.stderrText;
  EXPECT_NE(result.stderrText.find("  missing: {0 2} occurs in 2 transactions (minimum 2) but is "
                                   "not reported\n"),
            std::string::npos)
      << result.stderrText;
}

}  // namespace
