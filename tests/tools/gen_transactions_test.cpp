// gen-transactions, the sample-data command behind `make demo` and `make
// compare`: its options reach the generator (baskets, dense, dense with spread
// densities, Zipf-like), the same seed gives the same file, and absurd values
// and failures are refused with one message and a non-zero status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/generator/generator_options.h"
#include "tools/generator/transaction_generator.h"

using namespace apriori::tools;

namespace {

using test_support::readFile;
using test_support::RunResult;
using test_support::TempDir;

const std::string kGenerator = APRIORI_BIN_DIR "/gen-transactions";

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
  for (const auto& [seed, name] : {std::pair{"5", "a.txt"}, {"5", "b.txt"}, {"6", "c.txt"}}) {
    ASSERT_EQ(generate(dir, {"-t", "100", "-i", "40", "-s", seed, "-o", name}).exitCode, 0);
  }
  const std::string a = readFile(dir / "a.txt");
  EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 100);
  EXPECT_EQ(a, readFile(dir / "b.txt"));
  EXPECT_NE(a, readFile(dir / "c.txt"));
}

TEST(GenTransactions, DenseModeWithFullAndEmptyDensity) {
  TempDir dir;
  ASSERT_EQ(
      generate(dir, {"--dense", "--density", "1", "-t", "3", "-i", "5", "-o", "full.txt"}).exitCode,
      0);
  EXPECT_EQ(readFile(dir / "full.txt"), "0 1 2 3 4\n0 1 2 3 4\n0 1 2 3 4\n");
  ASSERT_EQ(
      generate(dir, {"--dense", "--density", "0", "-t", "3", "-i", "5", "-o", "none.txt"}).exitCode,
      0);
  EXPECT_EQ(readFile(dir / "none.txt"), "\n\n\n");
}

TEST(GenTransactions, BadArgumentsAndUnwritableOutputFail) {
  TempDir dir;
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

  const RunResult missing = generate(dir, {"-o", "no/such/folder/x.txt"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.stderrText.find("no/such/folder/x.txt"), std::string::npos)
      << missing.stderrText;
  const RunResult full = generate(dir, {"-o", "/dev/full"});
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_NE(full.stderrText.find("/dev/full"), std::string::npos) << full.stderrText;
}

// A disk that fills up part way (a file size limit stands in for it, with
// SIGXFSZ ignored as a full disk sends none): the older file stays whole, no
// part of the new one is left, and the status says it failed. It used to
// remove the older file and leave one cut in the middle of a line.
TEST(GenTransactions, AFullDiskLeavesTheOlderFileAndNoPartOfTheNewOne) {
  TempDir dir;
  const std::string older = "1 2 3\n4 5\n";
  test_support::writeFile(dir / "data.txt", older);
  const RunResult result = test_support::runProgram(
      "/bin/bash",
      {"-c", "trap '' XFSZ; ulimit -f 16; exec \"$0\" -t 100000 -i 100 -o data.txt", kGenerator},
      "", dir.path(), 60);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.stderrText, "gen-transactions: cannot write data.txt: File too large\n");
  EXPECT_EQ(readFile(dir / "data.txt"), older);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"data.txt"});
}

// The same writer as apriori-mine's -o: a link is followed to its target, and
// "-" is standard output.
TEST(GenTransactions, ALinkIsFollowedAndADashIsStandardOutput) {
  TempDir dir;
  test_support::writeFile(dir / "real.txt", "older\n");
  std::filesystem::create_symlink("real.txt", dir / "link.txt");
  ASSERT_EQ(generate(dir, {"-t", "5", "-i", "10", "-s", "3", "-o", "link.txt"}).exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
  const std::string written = readFile(dir / "real.txt");
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 5);
  const RunResult dash = generate(dir, {"-t", "5", "-i", "10", "-s", "3", "-o", "-"});
  EXPECT_EQ(dash.exitCode, 0) << dash.stderrText;
  EXPECT_EQ(dash.stdoutText, written);
  EXPECT_FALSE(std::filesystem::exists(dir / "-"));
  const RunResult empty = generate(dir, {"-t", "5", "-o", ""});
  EXPECT_EQ(empty.exitCode, 2);
  EXPECT_NE(empty.stderrText.find("-o needs a file name"), std::string::npos) << empty.stderrText;
}

// Lines of a generated file as item lists.
std::vector<std::vector<int>> rowsOf(const std::string& text) {
  std::vector<std::vector<int>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream items(line);
    rows.emplace_back();
    for (int item = 0; items >> item;) rows.back().push_back(item);
  }
  return rows;
}

TEST(GenTransactions, DenseSpreadDensitiesFallFromFirstItemToLast) {
  TempDir dir;
  const std::vector<std::string> args = {
      "--dense", "--density", "0.9", "--density-min", "0.1", "-t", "4000", "-i", "9",
      "-s",      "7",         "-o",  "spread.txt"};
  const RunResult result = generate(dir, args);
  ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  std::ostringstream expected;
  generateDenseSpread(4000, 9, 0.9, 0.1, 7, expected);
  const std::string text = readFile(dir / "spread.txt");
  EXPECT_EQ(text, expected.str());

  // Item i is present in about (0.9 - 0.1 i) of the rows.
  std::vector<int> count(9, 0);
  const std::vector<std::vector<int>> rows = rowsOf(text);
  ASSERT_EQ(rows.size(), 4000u);
  for (const auto& row : rows) {
    EXPECT_TRUE(std::is_sorted(row.begin(), row.end()));
    for (int item : row) ++count[static_cast<std::size_t>(item)];
  }
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(count[static_cast<std::size_t>(i)] / 4000.0, 0.9 - 0.1 * i, 0.03) << "item " << i;
  }
}

TEST(GenTransactions, ZipfPopularityFallsWithTheItemNumber) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt"}) {
    const RunResult result = generate(
        dir, {"--zipf", "1.2", "-t", "3000", "-i", "500", "-T", "8", "-s", "11", "-o", name});
    ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  }
  const std::string text = readFile(dir / "a.txt");
  EXPECT_EQ(text, readFile(dir / "b.txt"));
  std::ostringstream expected;
  generateZipf(3000, 500, 8, 1.2, 11, expected);
  EXPECT_EQ(text, expected.str());

  std::map<int, int> count;
  std::size_t items = 0;
  const std::vector<std::vector<int>> rows = rowsOf(text);
  ASSERT_EQ(rows.size(), 3000u);
  for (const auto& row : rows) {
    ASSERT_FALSE(row.empty());
    EXPECT_TRUE(std::adjacent_find(row.begin(), row.end(), std::greater_equal<int>()) == row.end());
    for (int item : row) {
      ASSERT_GE(item, 0);
      ASSERT_LT(item, 500);
      ++count[item];
    }
    items += row.size();
  }
  // Repeats within a basket are dropped, so the average stays a little under 8.
  EXPECT_GT(items / 3000.0, 6.0);
  EXPECT_LE(items / 3000.0, 8.2);
  // Weight 1 / (i + 1)^1.2: popularity falls with the item number; item 0
  // is in most baskets (a basket holds each item once), item 499 in almost none.
  EXPECT_GT(count[0], count[1]);
  EXPECT_GT(count[1], 2 * count[9]);
  EXPECT_GT(count[9], 3 * count[99]);
  EXPECT_LT(count[499], count[0] / 100);
}

// Values that ran for minutes or wrote nonsense, and options that do not
// apply to the chosen kind of data: one line naming the option, status 2,
// no file, and no "range" with the limits of a floating-point type.
TEST(GenTransactions, AbsurdValuesAreRefusedAtOnce) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"-I", "1e300"}, "--avg-pattern 1e+300: must be from 1 to 1000"},
      {{"-T", "1e9", "-i", "3"}, "--avg-size 1e+09: must be from 1 to 3"},
      {{"-T", "nan"}, "--avg-size nan"},
      {{"-T", "0.5"}, "--avg-size 0.5"},
      {{"--dense", "--density", "nan"}, "--density nan: must be a share from 0 to 1"},
      {{"--dense", "--density", "-0.1"}, "--density -0.1"},
      {{"--dense", "--density", "inf"}, "--density inf"},
      {{"--dense", "--density", "0.5", "--density-min", "0.6"}, "--density-min 0.6"},
      {{"--dense", "--density-min", "nan"}, "--density-min nan"},
      {{"--zipf", "-1"}, "--zipf -1"},
      {{"--zipf", "1e308"}, "--zipf 1e+308"},
      {{"--zipf", "1", "-T", "2000", "-i", "1000"}, "--avg-size 2000"},
      {{"-t", "-1"}, "-t -1: give a whole number from 0 to 100000000"},
      {{"--transactions", "100000001"},
       "--transactions 100000001: give a whole number from 0 to 100000000"},
      {{"-i", "0"}, "-i 0"},
      {{"-i", "2000000000"}, "-i 2000000000: give a whole number from 1 to 10000000"},
      {{"-L", "0"}, "-L 0"},
      {{"-t", "100000000", "-T", "50", "-i", "100"}, "5e+09 items in all"},
      {{"--dense", "-t", "10000000", "-i", "1000"}, "1e+10 cells"},
      {{"--dense", "--zipf", "1"}, "choose one"},
      {{"--density", "0.3"}, "--dense data only"},
      {{"--density-min", "0.3"}, "--dense data only"},
      {{"--dense", "-T", "4"}, "--avg-size does not apply to --dense"},
      {{"--zipf", "1", "-I", "3"}, "basket data only"},
      {{"--dense", "-L", "3"}, "basket data only"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "x.txt"});
    const RunResult result = generate(dir, args);
    std::string shown;
    for (const std::string& a : c.args) shown += a + ' ';
    EXPECT_EQ(result.exitCode, 2) << shown << result.stderrText;
    EXPECT_NE(result.stderrText.find(c.says), std::string::npos) << shown << result.stderrText;
    EXPECT_EQ(std::count(result.stderrText.begin(), result.stderrText.end(), '\n'), 1) << shown;
    EXPECT_EQ(result.stderrText.find("1.79"), std::string::npos) << result.stderrText;
    EXPECT_EQ(result.stderrText.find("0.000000"), std::string::npos) << result.stderrText;
    EXPECT_FALSE(std::filesystem::exists(dir / "x.txt")) << shown;
  }
}

// The limits themselves are accepted, one step beyond them is not.
TEST(GeneratorOptions, RangesIncludeTheirLimits) {
  GeneratorOptions options;
  EXPECT_EQ(checkGeneratorOptions(options), "");
  options.avgSize = 1000;  // as many as the items
  options.avgPattern = 1000;
  EXPECT_EQ(checkGeneratorOptions(options), "");
  options.avgSize = 1000.5;
  EXPECT_NE(checkGeneratorOptions(options), "");
  options.avgSize = 10;
  options.transactions = 0;
  options.patterns = kMaxGeneratedPatterns;
  EXPECT_EQ(checkGeneratorOptions(options), "");
  options.patterns = kMaxGeneratedPatterns + 1;
  EXPECT_NE(checkGeneratorOptions(options), "");

  GeneratorOptions dense;
  dense.dense = true;
  dense.spread = true;
  dense.density = 0.4;
  dense.densityMin = 0.4;
  dense.transactions = 1'000'000;
  dense.items = 1000;  // exactly the most cells
  EXPECT_EQ(checkGeneratorOptions(dense), "");
  dense.items = 1001;
  EXPECT_NE(checkGeneratorOptions(dense).find("cells"), std::string::npos);
  dense.items = 10;
  dense.densityMin = 0.41;
  EXPECT_NE(checkGeneratorOptions(dense).find("--density-min"), std::string::npos);

  GeneratorOptions zipf;
  zipf.zipf = true;
  zipf.zipfExponent = kMaxZipfExponent;
  EXPECT_EQ(checkGeneratorOptions(zipf), "");
  zipf.zipfExponent = 0;  // every item alike
  EXPECT_EQ(checkGeneratorOptions(zipf), "");
  zipf.zipfExponent = kMaxZipfExponent + 0.5;
  EXPECT_NE(checkGeneratorOptions(zipf), "");
}

}  // namespace
