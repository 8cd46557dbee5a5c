// End-to-end tests of apriori-mine --check: an itemset file written by any
// tool checked against the transactions, PASS with exit status 0 or FAIL
// with the first differences and exit status 1, and no mining.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mining/designs/design.h"
#include "tests/tools/apriori_mine_fixture.h"

using namespace apriori::mining;

namespace apriori_mine_test {
namespace {

// At support 2 every subset of {0 1 2} is frequent with support 2; item 3 is not.
const std::string kTriple = "0 1 2\n0 1 2\n3\n";
// Seven lines, one for each non-empty subset of {0 1 2}: each subset lies in the first two rows of
// kTriple, so its support is 2. Item 3 lies in one row and stays out. The CheckFails cases below
// drop, change or append lines of this text.
const std::string kTripleItemsets = "0 (2)\n1 (2)\n2 (2)\n0 1 (2)\n0 2 (2)\n1 2 (2)\n0 1 2 (2)\n";

TEST_F(AprioriMine, CheckPassesOnEachDesignsOwnOutput) {
  const std::string file = writeBaskets("baskets.txt", 300, 4);
  for (const Design& design : allDesigns()) {
    const RunResult mined =
        run({file, "--support", "3%", "--design", std::string(design.name), "-o", "r.txt"});
    // Every design writes to the same r.txt, so a failed run has to end the test here: going on
    // could check the file the previous design left.
    ASSERT_TRUE(exitedWith(mined, 0)) << design.name;
    const RunResult checked = run({file, "--support", "3%", "--check", "r.txt"});
    EXPECT_TRUE(exitedWith(checked, 0)) << design.name;
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the verdict.
    EXPECT_EQ(checked.stderrText.rfind("PASS: ", 0), 0u) << checked.stderrText;
    EXPECT_EQ(checked.stdoutText, "") << "no mining, nothing written";
  }
}

TEST_F(AprioriMine, CheckPassesOnAHandWrittenFileInAnyOrderWithTheEmptyItemset) {
  // Another tool's habits: the empty itemset first, items and lines in any
  // order, CRLF line ends.
  writeFile(dir / "other.txt", "(4)\r\n1 0 (2)\r\n3 (2)\r\n2 0 (2)\r\n1 (3)\r\n0 (3)\r\n2 (2)\r\n");
  // A line with no items gives the support of the empty itemset, which is the number of
  // transactions: "(4)" stands for four.
  const RunResult result = run({"ex.txt", "--support", "2", "--check", "other.txt"});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(result.stderrText.rfind("PASS: ", 0), 0u) << result.stderrText;
  EXPECT_EQ(result.stdoutText, "");
}

TEST_F(AprioriMine, CheckReadsTheTransactionsFromStandardInput) {
  writeFile(dir / "triple.out", kTripleItemsets);
  const RunResult result = run({"-", "--support", "2", "--check", "triple.out"}, kTriple);
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(result.stderrText.rfind("PASS: ", 0), 0u) << result.stderrText;
}

struct WrongFile {
  const char* name;
  std::string itemsets;  // what a faulty tool wrote for kTriple at support 2
  // Searched for as plain text in standard error. Itemsets appear in braces with their items
  // ascending, whatever order the file used: the line "1 0 (2)" is named {0 1}.
  const char* named;     // the itemset (or line) the verdict must name
};

// GoogleTest prints a parameter through this operator, so a failing case shows its name and not
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const WrongFile& w) { return out << w.name; }

// WithParamInterface adds only the parameter; AprioriMine already brings testing::Test, which
// TestWithParam would inherit a second time.
class CheckFails : public AprioriMine, public testing::WithParamInterface<WrongFile> {};

TEST_P(CheckFails, NamesTheFirstDifferenceAndExitsOne) {
  writeFile(dir / "triple.txt", kTriple);
  writeFile(dir / "wrong.txt", GetParam().itemsets);
  const RunResult result = run({"triple.txt", "--support", "2", "--check", "wrong.txt"});
  EXPECT_TRUE(exitedWith(result, 1));
  // Exit status 1 also stands for a file that cannot be read or parsed, so the prefix is what
  // shows that a comparison took place.
  EXPECT_EQ(result.stderrText.rfind("FAIL: ", 0), 0u) << result.stderrText;
  EXPECT_NE(result.stderrText.find(GetParam().named), std::string::npos) << result.stderrText;
  EXPECT_EQ(result.stderrText.find("PASS"), std::string::npos) << result.stderrText;
  EXPECT_EQ(result.stdoutText, "");
}

// Where several itemsets are wrong, the smallest is expected by name: without its pairs and triple
// the file must yield {0 1}, and an empty file {0}. "3 (1)" states a true support that is below 2,
// and "(4)" is wrong because kTriple has three rows.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckFails,
    testing::Values(WrongFile{"MissingTopItemset",
                              "0 (2)\n1 (2)\n2 (2)\n0 1 (2)\n0 2 (2)\n1 2 (2)\n", "{0 1 2}"},
                    WrongFile{"MissingMiddleItemset",
                              "0 (2)\n1 (2)\n2 (2)\n0 1 (2)\n1 2 (2)\n0 1 2 (2)\n", "{0 2}"},
                    WrongFile{"MissingWholeLevel", "0 (2)\n1 (2)\n2 (2)\n", "{0 1}"},
                    WrongFile{"MissingItem", "0 (2)\n1 (2)\n0 1 (2)\n", "{2}"},
                    WrongFile{"WrongSupport",
                              "0 (3)\n1 (2)\n2 (2)\n0 1 (2)\n0 2 (2)\n1 2 (2)\n0 1 2 (2)\n", "{0}"},
                    WrongFile{"ExtraInfrequent", kTripleItemsets + "3 (1)\n", "{3}"},
                    WrongFile{"Duplicate", kTripleItemsets + "1 0 (2)\n", "duplicate: {0 1}"},
                    WrongFile{"ItemBeyondTheFile", kTripleItemsets + "9 (2)\n", "9"},
                    WrongFile{"WrongEmptyItemset", "(4)\n" + kTripleItemsets, "empty"},
                    WrongFile{"Nothing", "", "{0}"}),
    [](const testing::TestParamInfo<WrongFile>& info) { return std::string(info.param.name); });

TEST_F(AprioriMine, CheckOfAnUnreadableOrMalformedFileIsOneLine) {
  const RunResult missing = run({"ex.txt", "--support", "2", "--check", "none.txt"});
  EXPECT_TRUE(exitedWith(missing, 1));
  EXPECT_TRUE(oneOwnLine(missing.stderrText));
  EXPECT_NE(missing.stderrText.find("none.txt"), std::string::npos) << missing.stderrText;

  writeFile(dir / "bad.txt", "0 (3)\n0 one (2)\n");
  const RunResult malformed = run({"ex.txt", "--support", "2", "--check", "bad.txt"});
  EXPECT_TRUE(exitedWith(malformed, 1));
  EXPECT_TRUE(oneOwnLine(malformed.stderrText));
  EXPECT_NE(malformed.stderrText.find("bad.txt"), std::string::npos) << malformed.stderrText;
  EXPECT_NE(malformed.stderrText.find("2"), std::string::npos) << "the line";
}

TEST_F(AprioriMine, CheckStillRefusesABadSupportWithStatusTwo) {
  writeFile(dir / "r.txt", kExampleItemsets);
  const RunResult result = run({"ex.txt", "--support", "9", "--check", "r.txt"});
  // Status 2 keeps a refused argument apart from the status 1 of a FAIL verdict or an unreadable
  // file.
  EXPECT_TRUE(exitedWith(result, 2));
  EXPECT_TRUE(oneOwnLine(result.stderrText));
}

}  // namespace
}  // namespace apriori_mine_test
