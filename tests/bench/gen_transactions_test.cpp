// gen-transactions, the sample-data command behind `make demo`: its options
// reach the generator, the same seed gives the same file, and failures are
// reported with a non-zero status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/generator/transaction_generator.h"

namespace {

using test_support::readFile;
using test_support::RunResult;
using test_support::TempDir;

const std::string kGenerator = APRIORI_BIN_DIR "/gen-transactions";

// Runs in the temporary folder, so relative output names land there and go away with it.
RunResult generate(const TempDir& dir, const std::vector<std::string>& args) {
  return test_support::runProgram(kGenerator, args, "", dir.path(), 60);
}

TEST(GenTransactions, BasketOptionsReachTheGenerator) {
  TempDir dir;
  const RunResult result =
      generate(dir, {"--transactions", "200", "--items", "50", "--avg-size", "6", "--avg-pattern",
                     "3", "--patterns", "20", "--seed", "9", "--output", "baskets.txt"});
  ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  EXPECT_EQ(result.stdoutText, "");
  EXPECT_EQ(result.stderrText, "");

  // The same settings as on the command line above, passed straight to the generator; an option
  // that is dropped or mixed up shows as a difference in the file.
  BasketConfig config;
  config.numTransactions = 200;
  config.numItems = 50;
  config.avgTransactionSize = 6;
  config.avgPatternSize = 3;
  config.numPatterns = 20;
  config.seed = 9;
  std::ostringstream expected;
  generateBaskets(config, expected);
  EXPECT_EQ(readFile(dir / "baskets.txt"), expected.str());
}

TEST(GenTransactions, SameSeedSameFileOtherSeedOtherFile) {
  TempDir dir;
  // Only the first element spells out std::pair: the loop deduces the element type from it, and
  // the other braces convert to that type.
  for (const auto& [seed, name] : {std::pair{"5", "a.txt"}, {"5", "b.txt"}, {"6", "c.txt"}}) {
    ASSERT_EQ(generate(dir, {"-t", "100", "-i", "40", "-s", seed, "-o", name}).exitCode, 0);
  }
  const std::string a = readFile(dir / "a.txt");
  EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 100);
  EXPECT_EQ(a, readFile(dir / "b.txt"));
  // Without this check a command that ignored its seed would still pass.
  EXPECT_NE(a, readFile(dir / "c.txt"));
}

// At densities 1 and 0 chance plays no part, so the whole file can be compared as text.
TEST(GenTransactions, DenseModeWithFullAndEmptyDensity) {
  TempDir dir;
  ASSERT_EQ(
      generate(dir, {"--dense", "--density", "1", "-t", "3", "-i", "5", "-o", "full.txt"}).exitCode,
      0);
  EXPECT_EQ(readFile(dir / "full.txt"), "0 1 2 3 4\n0 1 2 3 4\n0 1 2 3 4\n");
  ASSERT_EQ(
      generate(dir, {"--dense", "--density", "0", "-t", "3", "-i", "5", "-o", "none.txt"}).exitCode,
      0);
  // An empty transaction still takes up its line: three of them give three line feeds.
  EXPECT_EQ(readFile(dir / "none.txt"), "\n\n\n");
}

TEST(GenTransactions, BadArgumentsAndUnwritableOutputFail) {
  TempDir dir;
  // All but the first name x.txt as output, so the check after the loop can tell whether a refused
  // command line still created its file.
  const std::vector<std::vector<std::string>> bad = {
      {},                                              // no output file
      {"-t", "-5", "-o", "x.txt"},                     // negative count
      {"-i", "0", "-o", "x.txt"},                      // no items
      {"--dense", "--density", "1.5", "-o", "x.txt"},  // not a share
      {"--frobnicate", "-o", "x.txt"},
  };
  for (const std::vector<std::string>& args : bad) {
    const RunResult result = generate(dir, args);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.stderrText, "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "x.txt"));

  // Here the arguments are valid and the output cannot be opened; the status is now held to
  // exactly 1 and the message must name the path.
  const RunResult missing = generate(dir, {"-o", "no/such/folder/x.txt"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.stderrText.find("no/such/folder/x.txt"), std::string::npos)
      << missing.stderrText;
  // /dev/full opens normally and fails on writing with "no space left", so this covers errors that
  // appear only once data is written or flushed.
  const RunResult full = generate(dir, {"-o", "/dev/full"});
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_NE(full.stderrText.find("/dev/full"), std::string::npos) << full.stderrText;
}

}  // namespace
