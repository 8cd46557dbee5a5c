// End-to-end tests of the apriori-mine command: the built program run in a
// temporary folder on real files, with real OpenMP threads.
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
using test_support::writeFile;

const std::string kProgram = APRIORI_BIN_DIR "/apriori-mine";

// Four transactions over items 0 to 3; at support 2 the frequent itemsets are
// the four items and the pairs {0,1} and {0,2}.
const std::string kExample = "0 1 2\n0 1\n1 3\n0 2 3\n";
const std::string kExampleItemsets = "0 (3)\n1 (3)\n2 (2)\n3 (2)\n0 1 (2)\n0 2 (2)\n";

class AprioriMine : public testing::Test {
 protected:
  void SetUp() override { writeFile(dir / "ex.txt", kExample); }

  RunResult run(const std::vector<std::string>& args) {
    return test_support::runProgram(kProgram, args, "", dir.path());
  }

  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string writeBaskets(const std::string& name, int transactions, std::uint64_t seed) {
    BasketConfig config;
    config.numTransactions = transactions;
    config.numItems = 60;
    config.avgTransactionSize = 8;
    config.numPatterns = 25;
    config.seed = seed;
    std::ostringstream text;
    generateBaskets(config, text);
    writeFile(dir / name, text.str());
    return name;
  }

  TempDir dir;
};

// ---------------------------------------------------------------------------
// The worked example, byte for byte, however it is asked for.

struct ExampleRun {
  const char* name;
  std::vector<std::string> args;
};

std::ostream& operator<<(std::ostream& out, const ExampleRun& r) { return out << r.name; }

class WorkedExample : public AprioriMine, public testing::WithParamInterface<ExampleRun> {};

TEST_P(WorkedExample, WritesTheFrequentItemsetsWithTheirSupports) {
  const RunResult result = run(GetParam().args);
  EXPECT_EQ(result.exitCode, 0) << result.stderrText;
  EXPECT_EQ(result.stdoutText, kExampleItemsets);
  EXPECT_EQ(result.stderrText, "");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WorkedExample,
    testing::Values(
        ExampleRun{"Serial", {"ex.txt", "--support", "2"}},
        ExampleRun{"ThreeThreads", {"ex.txt", "--support", "2", "--threads", "3"}},
        ExampleRun{"OneThread", {"ex.txt", "--support", "2", "--threads", "1"}},
        ExampleRun{"MoreThreadsThanTransactions", {"ex.txt", "--support", "2", "--threads", "8"}},
        // 50% of 4 transactions is 2; 26% rounds up to 2 as well.
        ExampleRun{"HalfOfTheTransactions", {"ex.txt", "--support", "50%"}},
        ExampleRun{"PercentRoundedUp", {"ex.txt", "--support", "26%"}},
        ExampleRun{"DecimalPercent", {"ex.txt", "--support", "37.5%", "--threads", "2"}},
        ExampleRun{"CountsGiven", {"ex.txt", "--support=2", "--transactions", "4", "--items", "4"}},
        ExampleRun{"SupportFirst", {"-s", "2", "ex.txt"}}),
    [](const testing::TestParamInfo<ExampleRun>& info) { return std::string(info.param.name); });

TEST_F(AprioriMine, PercentRoundsUpToTheNextTransaction) {
  // 25% of 4 is exactly 1 transaction: every itemset present once is frequent.
  const RunResult quarter = run({"ex.txt", "--support", "25%"});
  EXPECT_EQ(quarter.exitCode, 0) << quarter.stderrText;
  EXPECT_EQ(quarter.stdoutText,
            kExampleItemsets + "0 3 (1)\n1 2 (1)\n1 3 (1)\n2 3 (1)\n0 1 2 (1)\n0 2 3 (1)\n");
  // 75% is exactly 3: only items 0 and 1.
  const RunResult threeQuarters = run({"ex.txt", "--support", "75%"});
  EXPECT_EQ(threeQuarters.stdoutText, "0 (3)\n1 (3)\n");
  // 100% asks for all four transactions, which no itemset reaches.
  const RunResult all = run({"ex.txt", "--support", "100%"});
  EXPECT_EQ(all.exitCode, 0) << all.stderrText;
  EXPECT_EQ(all.stdoutText, "");
}

TEST_F(AprioriMine, OutputFileReceivesTheItemsetsAndNothingIsLeftBeside) {
  const RunResult result = run({"ex.txt", "--support", "2", "--output", "found.txt"});
  EXPECT_EQ(result.exitCode, 0) << result.stderrText;
  EXPECT_EQ(result.stdoutText, "");
  EXPECT_EQ(readFile(dir / "found.txt"), kExampleItemsets);
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "found.txt"}));
}

TEST_F(AprioriMine, OutputFileReplacesAnOlderOne) {
  writeFile(dir / "found.txt", std::string(5000, 'x'));
  const RunResult result = run({"ex.txt", "--support", "2", "--threads", "3", "-o", "found.txt"});
  EXPECT_EQ(result.exitCode, 0) << result.stderrText;
  EXPECT_EQ(readFile(dir / "found.txt"), kExampleItemsets);
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "found.txt"}));
}

TEST_F(AprioriMine, FailedRunLeavesAnOlderOutputAlone) {
  writeFile(dir / "found.txt", "older\n");
  const RunResult result = run({"ex.txt", "--support", "2", "--items", "3", "-o", "found.txt"});
  EXPECT_NE(result.exitCode, 0);
  EXPECT_EQ(readFile(dir / "found.txt"), "older\n");
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "found.txt"}));
}

// ---------------------------------------------------------------------------
// Counts taken from the file itself.

TEST_F(AprioriMine, EmptyLinesCountAsTransactionsForAPercentage) {
  // Three transactions, the last two without items; item 1 is in two of them.
  writeFile(dir / "gaps.txt", "1 2\r\n1\n\n");
  // 66% of 3 is 1.98, rounded up to 2: item 1 qualifies.
  const RunResult twoThirds = run({"gaps.txt", "--support", "66%"});
  EXPECT_EQ(twoThirds.exitCode, 0) << twoThirds.stderrText;
  EXPECT_EQ(twoThirds.stdoutText, "1 (2)\n");
  // 67% is 2.01, rounded up to 3: nothing does.
  const RunResult more = run({"gaps.txt", "--support", "67%"});
  EXPECT_EQ(more.exitCode, 0) << more.stderrText;
  EXPECT_EQ(more.stdoutText, "");
  // Stating more transactions than lines adds empty ones: 66% of 4 is 3.
  const RunResult stated = run({"gaps.txt", "--support", "66%", "--transactions", "4"});
  EXPECT_EQ(stated.exitCode, 0) << stated.stderrText;
  EXPECT_EQ(stated.stdoutText, "");
}

TEST_F(AprioriMine, ItemCountIsOnePlusTheLargestItem) {
  // Item 41 is the largest: the file needs 42 columns, found without being told.
  writeFile(dir / "wide.txt", "41 7\n7,41\n0 41");
  const RunResult result = run({"wide.txt", "--support", "2", "--threads", "2"});
  EXPECT_EQ(result.exitCode, 0) << result.stderrText;
  EXPECT_EQ(result.stdoutText, "7 (2)\n41 (3)\n7 41 (2)\n");
}

TEST_F(AprioriMine, AnEmptyFileHasNoTransactionsToSupportAnything) {
  writeFile(dir / "empty.txt", "");
  const RunResult result = run({"empty.txt", "--support", "1"});
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.stderrText.find("above the 0 transactions"), std::string::npos)
      << result.stderrText;
}

// ---------------------------------------------------------------------------
// --verify on generated data.

struct VerifyRun {
  const char* name;
  std::vector<std::string> extra;
  const char* threadsShown;
};

std::ostream& operator<<(std::ostream& out, const VerifyRun& r) { return out << r.name; }

class Verify : public AprioriMine, public testing::WithParamInterface<VerifyRun> {};

TEST_P(Verify, PassesOnGeneratedBaskets) {
  const std::string file = writeBaskets("baskets.txt", 400, 11);
  std::vector<std::string> args{file, "--support", "3%"};
  const std::vector<std::string> plain = args;
  args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
  args.push_back("--verify");

  const RunResult verified = run(args);
  EXPECT_EQ(verified.exitCode, 0) << verified.stderrText;
  const std::string& report = verified.stderrText;
  EXPECT_EQ(report.rfind("PASS: ", 0), 0u) << report;
  EXPECT_NE(report.find("at minimum support 12 of 400 transactions"), std::string::npos) << report;
  EXPECT_NE(report.find("level 2: "), std::string::npos) << "a non-trivial result: " << report;
  EXPECT_NE(report.find(std::string("parallel (") + GetParam().threadsShown + " threads)"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("verification: "), std::string::npos) << report;
  EXPECT_EQ(report.find("FAIL"), std::string::npos) << report;
  // The itemsets still go to standard output, the same as without --verify.
  const RunResult unverified = run(plain);
  EXPECT_EQ(verified.stdoutText, unverified.stdoutText);
  EXPECT_FALSE(verified.stdoutText.empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, Verify,
                         testing::Values(VerifyRun{"DefaultTwoThreads", {}, "2"},
                                         VerifyRun{"ThreeThreads", {"--threads", "3"}, "3"},
                                         VerifyRun{"OneThread", {"--threads", "1"}, "1"}),
                         [](const testing::TestParamInfo<VerifyRun>& info) {
                           return std::string(info.param.name);
                         });

// A dense set has long itemsets, so the downward-closure check has deep levels to walk.
TEST_F(AprioriMine, VerifyPassesOnDenseDataWithLongItemsets) {
  std::ostringstream text;
  generateDense(300, 10, 0.6, 5, text);
  writeFile(dir / "dense.txt", text.str());
  const RunResult result =
      run({"dense.txt", "--support", "5%", "--threads", "2", "--verify", "-o", "dense.out"});
  EXPECT_EQ(result.exitCode, 0) << result.stderrText;
  EXPECT_EQ(result.stderrText.rfind("PASS: ", 0), 0u) << result.stderrText;
  EXPECT_NE(result.stderrText.find("level 4: "), std::string::npos) << result.stderrText;
  EXPECT_FALSE(readFile(dir / "dense.out").empty());
}

TEST_F(AprioriMine, SerialAndParallelWriteTheSameBytesOnGeneratedData) {
  const std::string file = writeBaskets("baskets.txt", 300, 3);
  const RunResult serial = run({file, "--support", "2%"});
  ASSERT_EQ(serial.exitCode, 0) << serial.stderrText;
  for (const char* threads : {"2", "4"}) {
    const RunResult parallel = run({file, "--support", "2%", "--threads", threads});
    EXPECT_EQ(parallel.exitCode, 0) << parallel.stderrText;
    EXPECT_EQ(parallel.stdoutText, serial.stdoutText) << threads << " threads";
  }
}

// Every line has the form "items (support)" with ascending items, and the
// levels come in increasing size.
TEST_F(AprioriMine, EveryLineIsAscendingItemsThenTheSupport) {
  const std::string file = writeBaskets("baskets.txt", 300, 9);
  const RunResult result = run({file, "--support", "6"});
  ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  std::istringstream lines(result.stdoutText);
  std::string line;
  std::size_t previousSize = 1;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    const std::size_t open = line.rfind(" (");
    ASSERT_NE(open, std::string::npos) << line;
    ASSERT_EQ(line.back(), ')') << line;
    EXPECT_GE(std::stoi(line.substr(open + 2)), 6) << line;
    std::istringstream items(line.substr(0, open));
    std::vector<int> parsed;
    int item;
    while (items >> item) parsed.push_back(item);
    ASSERT_FALSE(parsed.empty()) << line;
    EXPECT_TRUE(std::is_sorted(parsed.begin(), parsed.end()) &&
                std::adjacent_find(parsed.begin(), parsed.end()) == parsed.end())
        << line;
    EXPECT_GE(parsed.size(), previousSize) << line;
    previousSize = parsed.size();
  }
  EXPECT_GT(count, 10);
  EXPECT_GE(previousSize, 2u) << "some itemsets of two or more items";
}

// ---------------------------------------------------------------------------
// Errors: a non-zero exit, nothing on standard output, the reason on standard error.

struct ErrorRun {
  const char* name;
  std::vector<std::string> args;
  std::string message;  // part of standard error
  bool ownMessage;      // one line of this program's own (not the parser's)
};

std::ostream& operator<<(std::ostream& out, const ErrorRun& r) { return out << r.name; }

class Errors : public AprioriMine, public testing::WithParamInterface<ErrorRun> {};

TEST_P(Errors, ExitNonZeroWithAClearMessage) {
  const ErrorRun& c = GetParam();
  const RunResult result = run(c.args);
  EXPECT_NE(result.exitCode, 0);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.stdoutText, "");
  EXPECT_NE(result.stderrText.find(c.message), std::string::npos) << result.stderrText;
  if (c.ownMessage) {
    EXPECT_EQ(result.stderrText.rfind("apriori-mine: ", 0), 0u) << result.stderrText;
    EXPECT_EQ(std::count(result.stderrText.begin(), result.stderrText.end(), '\n'), 1)
        << result.stderrText;
  }
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"ex.txt"}) << "no file left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Errors,
    testing::Values(
        ErrorRun{"NoArguments", {}, "is required", false},
        ErrorRun{"UnknownOption", {"ex.txt", "--support", "2", "--bogus"}, "--bogus", false},
        ErrorRun{"MissingFile",
                 {"missing.txt", "--support", "2"},
                 "missing.txt: cannot read: No such file or directory",
                 true},
        ErrorRun{"MissingFileWithCounts",
                 {"missing.txt", "--support", "2", "--transactions", "4", "--items", "4"},
                 "missing.txt: cannot open",
                 true},
        ErrorRun{"FolderInsteadOfFile", {".", "--support", "2"}, "it is a folder", true},
        ErrorRun{"SupportMissing", {"ex.txt"}, "--support is required", false},
        ErrorRun{"SupportNegative", {"ex.txt", "--support", "-2"}, "cannot be negative", true},
        ErrorRun{"SupportNegativePercent", {"ex.txt", "--support=-5%"}, "cannot be negative", true},
        ErrorRun{"SupportGarbage", {"ex.txt", "--support", "two"}, "expected a whole number", true},
        ErrorRun{"SupportDecimalWithoutPercent",
                 {"ex.txt", "--support", "2.5"},
                 "expected a whole number",
                 true},
        ErrorRun{"SupportPercentTwice", {"ex.txt", "--support", "5%%"}, "expected a whole", true},
        ErrorRun{"SupportLonePercent", {"ex.txt", "--support", "%"}, "expected a whole", true},
        ErrorRun{"SupportEmpty", {"ex.txt", "--support", ""}, "expected a whole", true},
        ErrorRun{"SupportAboveTransactions",
                 {"ex.txt", "--support", "5"},
                 "--support \"5\": above the 4 transactions of ex.txt",
                 true},
        ErrorRun{"SupportAboveAllPercent", {"ex.txt", "--support", "101%"}, "above the 4", true},
        ErrorRun{
            "SupportBeyond32Bits", {"ex.txt", "--support", "99999999999999"}, "above the 4", true},
        ErrorRun{"SupportZero", {"ex.txt", "--support", "0"}, "at least 1", true},
        ErrorRun{"SupportZeroPercent", {"ex.txt", "--support", "0%"}, "at least 1", true},
        ErrorRun{"ThreadsZero", {"ex.txt", "--support", "2", "--threads", "0"}, "--threads", false},
        ErrorRun{
            "ThreadsGarbage", {"ex.txt", "--support", "2", "--threads", "x"}, "--threads", false},
        ErrorRun{"ItemsTooFewForTheFile",
                 {"ex.txt", "--support", "2", "--items", "3"},
                 "ex.txt:3: item 3 is not below the stated number of items 3",
                 true},
        ErrorRun{"TransactionsTooFewForTheFile",
                 {"ex.txt", "--support", "2", "--transactions", "3"},
                 "ex.txt:4: line 4 holds item 0 but the stated number of transactions is 3",
                 true},
        ErrorRun{"OutputInAMissingFolder",
                 {"ex.txt", "--support", "2", "--output", "no/such/folder/out.txt"},
                 "cannot write no/such/folder/out.txt",
                 true}),
    [](const testing::TestParamInfo<ErrorRun>& info) { return std::string(info.param.name); });

TEST_F(AprioriMine, OutputNamingAFolderFailsAndLeavesNoTemporaryFile) {
  std::filesystem::create_directory(dir / "target");
  const RunResult result = run({"ex.txt", "--support", "2", "--output", "target"});
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.stderrText.find("cannot write target: Is a directory"), std::string::npos)
      << result.stderrText;
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "target"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "target"));
}

TEST_F(AprioriMine, HelpExplainsBothPercentageRules) {
  const RunResult result = run({"--help"});
  EXPECT_EQ(result.exitCode, 0);
  for (const char* part : {"--support", "--threads", "--output", "--verify", "--transactions",
                           "--items", "rounded up", "apriori-bench", "DOWN", "standard error"}) {
    EXPECT_NE(result.stdoutText.find(part), std::string::npos) << part;
  }
}

}  // namespace
