// scripts/ab-mine.sh for real: two builds (here the same apriori-mine under
// two names) give one line of medians; a build that counts other itemsets,
// a missing program and a bad round count are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunResult;
using test_support::TempDir;

// Runs the real shell script on a tiny data file and checks its exit status and messages. The
// fixture writes the data into a temporary folder, and run() starts the script there with a round
// count and a list of name=program pairs joined by commas. A refused build ends with status 1, a
// bad round count with status 2.
const std::string kScript = APRIORI_SOURCE_DIR "/scripts/ab-mine.sh";
const std::string kMine = APRIORI_BIN_DIR "/apriori-mine";

class AbMine : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kMine)) << kMine << " is not built";
    // With 2 as a count of lines, seven itemsets are frequent: 1, 2, 3, 12, 13, 23 and 123.
    // Without the single items four are left, so the build that drops them differs.
    test_support::writeFile(dir / "data.txt", "1 2 3\n1 2\n2 3\n1 2 3 4\n");
  }
  RunResult run(const std::string& builds, const std::string& rounds = "3") {
    // The data is named relative to the working folder, and that short name also opens the result
    // line the test expects.
    return test_support::runProgram(
        "/bin/bash", {kScript, rounds, builds, "data.txt", "--support", "2"}, "", dir.path());
  }
  TempDir dir;
};

TEST_F(AbMine, GivesEveryBuildsMediansOnOneLine) {
  const RunResult result = run("old=" + kMine + ",new=" + kMine);
  ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  EXPECT_EQ(result.stdoutText.rfind("data.txt --support 2 | old: end to end ", 0), 0u)
      << result.stdoutText;
  EXPECT_NE(result.stdoutText.find(" | new: end to end "), std::string::npos) << result.stdoutText;
  EXPECT_NE(result.stdoutText.find("ms, mining "), std::string::npos) << result.stdoutText;
  EXPECT_FALSE(fs::exists(dir / "out")) << "the itemsets were left beside the data";
}

TEST_F(AbMine, RefusesABuildThatCountsOtherItemsets) {
  // Leaves the single items out, whatever it is asked: fewer itemsets.
  test_support::writeFile(dir / "other.sh",
                          "#!/bin/sh\nexec '" + kMine + "' \"$@\" --min-size 2\n");
  // Without the execute bit the script could not be run as a build, and its itemsets would never
  // be compared.
  fs::permissions(dir / "other.sh", fs::perms::owner_all);
  const RunResult result = run("real=" + kMine + ",other=" + (dir / "other.sh").string(), "1");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.stderrText.find("ab-mine: other counts other itemsets than real"),
            std::string::npos)
      << result.stderrText;
}

TEST_F(AbMine, RefusesAMissingProgramAndABadRoundCount) {
  RunResult result = run("gone=" + (dir / "nothing").string(), "1");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.stderrText.find("is not a program"), std::string::npos) << result.stderrText;
  // The build is a real one here, so the round count is the one thing to refuse.
  for (const std::string rounds : {"0", "x", "-3"}) {
    result = run("a=" + kMine, rounds);
    EXPECT_EQ(result.exitCode, 2) << rounds;
    EXPECT_NE(result.stderrText.find("a whole number from 1"), std::string::npos)
        << result.stderrText;
  }
}

}  // namespace
