// End-to-end tests of apriori-mine's mining: the worked example byte for byte,
// every design against the others, --verify, the counts taken from the file,
// and the refusals of bad arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "mining/designs/design.h"
#include "tests/tools/apriori_mine_fixture.h"

using namespace apriori::mining;

namespace apriori_mine_test {
namespace {

std::vector<std::string> designNames() {
  std::vector<std::string> names;
  for (const Design& design : allDesigns()) names.emplace_back(design.name);
  return names;
}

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
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(canonicalItemsets(result.stdoutText), kExampleItemsets);
  EXPECT_EQ(result.stderrText, "");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WorkedExample,
    testing::Values(
        ExampleRun{"DefaultDesign", {"ex.txt", "--support", "2"}},
        ExampleRun{"ThreeThreads", {"ex.txt", "--support", "2", "--threads", "3"}},
        ExampleRun{"OneThread", {"ex.txt", "--support", "2", "--threads", "1"}},
        ExampleRun{"MoreThreadsThanTransactions", {"ex.txt", "--support", "2", "--threads", "8"}},
        // 50% of 4 transactions is 2; 26% rounds up to 2 as well.
        ExampleRun{"HalfOfTheTransactions", {"ex.txt", "--support", "50%"}},
        ExampleRun{"PercentRoundedUp", {"ex.txt", "--support", "26%"}},
        ExampleRun{"DecimalPercent", {"ex.txt", "--support", "37.5%", "--threads", "2"}},
        ExampleRun{"CountsGiven", {"ex.txt", "--support=2", "--transactions", "4", "--items", "4"}},
        ExampleRun{"SupportFirst", {"-s", "2", "ex.txt"}},
        ExampleRun{"ShortDesignOption", {"ex.txt", "-s", "2", "-d", "per-level", "-j", "2"}}),
    [](const testing::TestParamInfo<ExampleRun>& info) { return std::string(info.param.name); });

// Every design, on one and on several threads, writes the same bytes: on the
// example, on sparse baskets and on a dense set with long itemsets.
// The same itemsets from every design on any thread count; the level-wise
// designs write them in the same bytes (levels in lexicographic order), and
// eclat writes its own order, the same bytes on any thread count.
TEST_F(AprioriMine, EveryDesignWritesTheSameItemsets) {
  const std::string baskets = writeBaskets("baskets.txt", 400, 5);
  const std::string dense = writeDense("dense.txt", 200, 12, 0.6, 7);
  struct Input {
    std::string file;
    std::string support;
  };
  for (const Input& input : {Input{"ex.txt", "2"}, Input{baskets, "2%"}, Input{dense, "10%"}}) {
    const RunResult reference = run({input.file, "--support", input.support, "-d", "vertical"});
    ASSERT_TRUE(exitedWith(reference, 0));
    ASSERT_FALSE(reference.stdoutText.empty()) << input.file;
    if (input.file == "ex.txt") {
      EXPECT_EQ(reference.stdoutText, kExampleItemsets);
    }
    const RunResult byDefault = run({input.file, "--support", input.support});
    EXPECT_EQ(canonicalItemsets(byDefault.stdoutText), reference.stdoutText);
    for (const std::string& design : designNames()) {
      std::string first;
      for (const char* threads : {"1", "3"}) {
        const RunResult result =
            run({input.file, "--support", input.support, "--design", design, "--threads", threads});
        EXPECT_TRUE(exitedWith(result, 0)) << design << " on " << threads;
        if (design == "eclat") {
          EXPECT_EQ(canonicalItemsets(result.stdoutText), reference.stdoutText) << input.file;
          if (first.empty()) first = result.stdoutText;
          EXPECT_EQ(result.stdoutText, first) << "eclat on " << threads << " threads";
        } else {
          EXPECT_EQ(result.stdoutText, reference.stdoutText)
              << design << " on " << threads << " threads, " << input.file;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// A table of small files, supports and stated counts, with the itemsets each
// gives (in canonical order: the default design writes depth first).

struct Mined {
  const char* name;
  std::string content;
  std::vector<std::string> args;  // after the file name
  std::string itemsets;
};

void PrintTo(const Mined& c, std::ostream* out) { *out << c.name; }

class MinedTable : public AprioriMine, public testing::WithParamInterface<Mined> {};

TEST_P(MinedTable, GivesTheItemsetsOfTheTable) {
  const Mined& c = GetParam();
  writeFile(dir / "t.txt", c.content);
  std::vector<std::string> args{"t.txt"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const RunResult result = run(args);
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(canonicalItemsets(result.stdoutText), c.itemsets);
}

INSTANTIATE_TEST_SUITE_P(
    AprioriMine, MinedTable,
    testing::Values(
        // 25% of 4 is exactly 1 transaction: every itemset present once is frequent.
        Mined{"QuarterIsOne",
              kExample,
              {"--support", "25%"},
              kExampleItemsets + "0 3 (1)\n1 2 (1)\n1 3 (1)\n2 3 (1)\n0 1 2 (1)\n0 2 3 (1)\n"},
        // 75% is exactly 3: only items 0 and 1.
        Mined{"ThreeQuartersIsThree", kExample, {"--support", "75%"}, "0 (3)\n1 (3)\n"},
        // 100% asks for all four transactions, which no itemset reaches.
        Mined{"AllIsFour", kExample, {"--support", "100%"}, ""},
        // Empty lines are transactions: 66% of 3 is 1.98, rounded up to 2.
        Mined{"EmptyLinesCount", "1 2\r\n1\n\n", {"--support", "66%"}, "1 (2)\n"},
        // 67% is 2.01, rounded up to 3: nothing.
        Mined{"RoundedUpNeverDown", "1 2\r\n1\n\n", {"--support", "67%"}, ""},
        // Stating more transactions than lines adds empty ones: 66% of 4 is 3.
        Mined{
            "StatedMoreAddsEmpty", "1 2\r\n1\n\n", {"--support", "66%", "--transactions", "4"}, ""},
        // Stating fewer drops only the empty lines beyond: 66% of 2 is 2.
        Mined{"StatedFewerDropsEmpty",
              "1 2\r\n1\n\n",
              {"--support", "66%", "--transactions", "2"},
              "1 (2)\n"},
        Mined{"OldMacLineEnds", "0 1\r0 1\r1\r", {"--support", "2"}, "0 (2)\n1 (3)\n0 1 (2)\n"},
        // Item 41 is the largest, found without being told; tabs separate too.
        Mined{"LargestItemFromTheFile",
              "41 7\n7\t41\n0 41",
              {"--support", "2", "--threads", "2"},
              "7 (2)\n41 (3)\n7 41 (2)\n"}),
    [](const testing::TestParamInfo<Mined>& info) { return std::string(info.param.name); });

TEST_F(AprioriMine, AnEmptyFileHasNoTransactionsToSupportAnything) {
  writeFile(dir / "empty.txt", "");
  const RunResult result = run({"empty.txt", "--support", "1"});
  EXPECT_TRUE(exitedWith(result, 2));
  EXPECT_NE(result.stderrText.find("above the 0 transactions"), std::string::npos)
      << result.stderrText;
}

// ---------------------------------------------------------------------------
// --verify: the independent checker on each design's result.

class Verify : public AprioriMine, public testing::WithParamInterface<std::string> {};

TEST_P(Verify, PassesOnGeneratedBasketsAndReportsTheTimesApart) {
  const std::string file = writeBaskets("baskets.txt", 400, 11);
  const std::vector<std::string> plain{file, "--support", "3%", "--design", GetParam()};
  std::vector<std::string> args = plain;
  args.insert(args.end(), {"--threads", "2", "--verify"});

  const RunResult verified = run(args);
  EXPECT_TRUE(exitedWith(verified, 0));
  const std::string& report = verified.stderrText;
  EXPECT_EQ(report.rfind("PASS: ", 0), 0u) << report;
  EXPECT_NE(report.find("12"), std::string::npos) << "the minimum support: " << report;
  EXPECT_NE(report.find("400"), std::string::npos) << "the transactions: " << report;
  EXPECT_EQ(report.find("FAIL"), std::string::npos) << report;
  for (const char* part :
       {"times: load ", ", layout ", ", mining ", "on 2 threads", ", verification ", ", write "}) {
    EXPECT_NE(report.find(part), std::string::npos) << part << " in " << report;
  }
  EXPECT_NE(report.find("(" + GetParam() + ", "), std::string::npos) << report;
  // The itemsets still go to standard output, the same as without --verify:
  // after the verdict, size by size (in the order mined for the level-wise
  // designs, which is the same).
  const RunResult unverified = run(plain);
  EXPECT_EQ(canonicalItemsets(verified.stdoutText), canonicalItemsets(unverified.stdoutText));
  if (GetParam() != "eclat") {
    EXPECT_EQ(verified.stdoutText, unverified.stdoutText);
  }
  EXPECT_NE(verified.stdoutText.find("\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Designs, Verify, testing::ValuesIn(designNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A dense set has long itemsets, so closure and completeness have deep levels to walk.
TEST_F(AprioriMine, VerifyPassesOnDenseDataWithLongItemsets) {
  writeDense("dense.txt", 300, 10, 0.6, 5);
  const RunResult result =
      run({"dense.txt", "--support", "5%", "--threads", "2", "--verify", "-o", "dense.out"});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(result.stderrText.rfind("PASS: ", 0), 0u) << result.stderrText;
  const std::string written = readFile(dir / "dense.out");
  EXPECT_NE(written.find("\n0 1 2 3 "), std::string::npos) << "a 4-itemset or longer";
}

TEST_F(AprioriMine, TimesAloneGoToStandardErrorWithoutAVerdict) {
  const RunResult result = run({"ex.txt", "--support", "2", "--times"});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(canonicalItemsets(result.stdoutText), kExampleItemsets);
  EXPECT_EQ(result.stderrText.rfind("times: load ", 0), 0u) << result.stderrText;
  EXPECT_EQ(result.stderrText.find("verification"), std::string::npos) << result.stderrText;
  // The times, and what the design chose.
  EXPECT_NE(result.stderrText.find("chosen by auto"), std::string::npos) << result.stderrText;
  EXPECT_LE(std::count(result.stderrText.begin(), result.stderrText.end(), '\n'), 2);
}

// Every line of a level-wise design has the form "items (support)" with
// ascending items, and the levels come in increasing size.
TEST_F(AprioriMine, EveryLineIsAscendingItemsThenTheSupport) {
  const std::string file = writeBaskets("baskets.txt", 300, 9);
  const RunResult result = run({file, "--support", "6", "--design", "per-level"});
  ASSERT_TRUE(exitedWith(result, 0));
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
// Errors: the documented exit status, nothing on standard output, the reason
// on standard error, no file left behind.

struct ErrorRun {
  const char* name;
  std::vector<std::string> args;
  int exitCode;         // 0: any non-zero status
  std::string message;  // part of standard error
  bool ownMessage;      // one line of this program's own
};

std::ostream& operator<<(std::ostream& out, const ErrorRun& r) { return out << r.name; }

class Errors : public AprioriMine, public testing::WithParamInterface<ErrorRun> {};

TEST_P(Errors, ExitWithTheDocumentedStatusAndAClearMessage) {
  const ErrorRun& c = GetParam();
  const RunResult result = run(c.args);
  EXPECT_EQ(result.signal, 0);
  if (c.exitCode != 0) {
    EXPECT_EQ(result.exitCode, c.exitCode) << result.stderrText;
  } else {
    EXPECT_GT(result.exitCode, 0) << result.stderrText;
  }
  EXPECT_EQ(result.stdoutText, "");
  EXPECT_NE(result.stderrText.find(c.message), std::string::npos) << result.stderrText;
  if (c.ownMessage) {
    EXPECT_TRUE(oneOwnLine(result.stderrText));
  }
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"ex.txt"}) << "no file left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Errors,
    testing::Values(
        ErrorRun{"NoArguments", {}, 2, "is required", true},
        ErrorRun{"UnknownOption", {"ex.txt", "--support", "2", "--bogus"}, 2, "--bogus", true},
        ErrorRun{"MissingFile",
                 {"missing.txt", "--support", "2"},
                 1,
                 "missing.txt: cannot open the file: No such file or directory",
                 true},
        ErrorRun{"MissingFileWithCounts",
                 {"missing.txt", "--support", "2", "--transactions", "4", "--items", "4"},
                 1,
                 "missing.txt: cannot open",
                 true},
        ErrorRun{"FolderInsteadOfFile", {".", "--support", "2"}, 1, "folder", true},
        ErrorRun{"SupportMissing", {"ex.txt"}, 2, "--support is required", true},
        ErrorRun{"SupportNegative", {"ex.txt", "--support", "-2"}, 2, "cannot be negative", true},
        ErrorRun{
            "SupportNegativePercent", {"ex.txt", "--support=-5%"}, 2, "cannot be negative", true},
        ErrorRun{
            "SupportGarbage", {"ex.txt", "--support", "two"}, 2, "expected a whole number", true},
        ErrorRun{"SupportDecimalWithoutPercent",
                 {"ex.txt", "--support", "2.5"},
                 2,
                 "expected a whole number",
                 true},
        ErrorRun{
            "SupportPercentTwice", {"ex.txt", "--support", "5%%"}, 2, "expected a whole", true},
        ErrorRun{"SupportLonePercent", {"ex.txt", "--support", "%"}, 2, "expected a whole", true},
        ErrorRun{"SupportEmpty", {"ex.txt", "--support", ""}, 2, "expected a whole", true},
        ErrorRun{"SupportAboveTransactions",
                 {"ex.txt", "--support", "5"},
                 2,
                 "--support \"5\": above the 4 transactions of ex.txt",
                 true},
        ErrorRun{"SupportAboveAllPercent", {"ex.txt", "--support", "101%"}, 2, "above the 4", true},
        ErrorRun{"SupportBeyond32Bits",
                 {"ex.txt", "--support", "99999999999999"},
                 2,
                 "above the 4",
                 true},
        ErrorRun{"SupportZero", {"ex.txt", "--support", "0"}, 2, "at least 1", true},
        ErrorRun{"SupportZeroPercent", {"ex.txt", "--support", "0%"}, 2, "at least 1", true},
        ErrorRun{"ThreadsZero",
                 {"ex.txt", "--support", "2", "--threads", "0"},
                 1,
                 "--threads 0: the thread count must be from 1 to",
                 true},
        ErrorRun{"ThreadsNegative",
                 {"ex.txt", "--support", "2", "--threads", "-3"},
                 1,
                 "--threads -3: the thread count must be from 1 to",
                 true},
        ErrorRun{"ThreadsGarbage",
                 {"ex.txt", "--support", "2", "--threads", "x"},
                 2,
                 "--threads x: give a whole number of threads",
                 true},
        ErrorRun{"UnknownDesign",
                 {"ex.txt", "--support", "2", "--design", "fastest"},
                 2,
                 "unknown design \"fastest\"; the designs are auto, serial, per-candidate",
                 true},
        ErrorRun{"CheckWithOutput",
                 {"ex.txt", "--support", "2", "--check", "r.txt", "--output", "o.txt"},
                 2,
                 "excludes",
                 true},
        ErrorRun{"ItemsTooFewForTheFile",
                 {"ex.txt", "--support", "2", "--items", "3"},
                 1,
                 "ex.txt:3: item 3 is not below the stated number of items 3",
                 true},
        ErrorRun{"TransactionsTooFewForTheFile",
                 {"ex.txt", "--support", "2", "--transactions", "3"},
                 1,
                 "ex.txt:4: line 4 holds item 0 but the stated number of transactions is 3",
                 true},
        ErrorRun{"OutputInAMissingFolder",
                 {"ex.txt", "--support", "2", "--output", "no/such/folder/out.txt"},
                 1,
                 "cannot write no/such/folder/out.txt: No such file or directory",
                 true}),
    [](const testing::TestParamInfo<ErrorRun>& info) { return std::string(info.param.name); });

TEST_F(AprioriMine, HelpListsTheDesignsOneLineEachAndBothPercentageRules) {
  const RunResult result = run({"--help"});
  EXPECT_TRUE(exitedWith(result, 0));
  const std::string& help = result.stdoutText;
  for (const char* part : {"--support", "--design", "--threads", "--output", "--verify", "--check",
                           "--times", "--transactions", "--items", "rounded up", "apriori-bench",
                           "DOWN", "standard error", "standard input", "Exit status"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  for (const Design& design : allDesigns()) {
    // "  NAME   summary" on a line of its own.
    const std::string line = "\n  " + std::string(design.name) + " ";
    const std::size_t at = help.find(line);
    ASSERT_NE(at, std::string::npos) << design.name;
    const std::size_t end = help.find('\n', at + 1);
    EXPECT_NE(help.substr(at, end - at).find(design.summary), std::string::npos) << design.name;
  }
  EXPECT_NE(help.find("  " + std::string("auto") + " (default)"), std::string::npos);
}

}  // namespace
}  // namespace apriori_mine_test
