// Tests of the independent checker on hand-made results: each wrong one must
// FAIL with a message naming the itemset (and its line), the correct one
// PASS, and the report reads as documented.
#include "check/verify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "results/read/itemset_file.h"
#include "tests/check/verify_test_support.h"
#include "tests/support/itemset_text.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;
using namespace apriori::check;

namespace {

using namespace verify_test;

// Passing needs more than the six reported supports being right: all of them are, and every subset
// is present, yet {0 1 2} is absent. The checker has to join the reported pairs into a candidate
// and count it itself, and that gives the single expected problem. Adding the line must then turn
// the same input into a pass.
TEST(Verify, FindsTheMissingTopItemsetThatComparingMinersCannotSee) {
  // No item count is given, and the report speaks of 4 items, so the largest item number, 3, sets
  // it. Item 3 occurs in one transaction, below the minimum of 2, so leaving it out of the result
  // is correct and adds no problem.
  const TransactionList data = TransactionList::fromRows({{0, 1, 2}, {0, 1, 2}, {3}});
  const std::string result = "0 (2)\n1 (2)\n2 (2)\n0 1 (2)\n0 2 (2)\n1 2 (2)\n";
  CheckReport report = checkText(data, 2, result);
  EXPECT_FALSE(report.pass);
  EXPECT_EQ(report.problems, 1);
  ASSERT_EQ(report.shown.size(), 1u);
  EXPECT_EQ(report.shown[0],
            "missing: {0 1 2} occurs in 2 transactions (minimum 2) but is not reported");
  report = checkText(data, 2, result + "0 1 2 (2)\n");
  EXPECT_TRUE(report.pass) << shown(report);
  // The whole report is compared, so a change of wording or of the counting shows here. With one
  // itemset at level 3 there is nothing to join it with, hence 0 unreported joins although level 4
  // is named.
  EXPECT_EQ(formatCheckReport(report),
            "PASS: 7 itemsets (level 1: 3, level 2: 3, level 3: 1) at minimum support 2 of 3 "
            "transactions; checked: item numbers, duplicates, every support recounted, every "
            "subset, all 4 items and 0 unreported joins up to level 4 counted\n");
}

// Two faults of different kinds in one result. The wrong support of {1} (3 instead of 2) must not
// keep {1} out of the joins: {0} and {1} still give the candidate {0 1}, the 1 unreported join of
// the summary, which is counted as 2 and found missing. A problem tied to a reported line carries
// its line number; a missing itemset has none.
TEST(Verify, FailReportListsTheProblemsUnderTheSummary) {
  const TransactionList data = TransactionList::fromRows({{0, 1}, {0, 1}, {2}});
  const CheckReport report = checkText(data, 2, "0 (2)\n1 (3)\n");
  EXPECT_EQ(formatCheckReport(report),
            "FAIL: 2 problems; 2 itemsets (level 1: 2) at minimum support 2 of 3 transactions; "
            "checked: item numbers, duplicates, every support recounted, every subset, all 3 "
            "items and 1 unreported join up to level 2 counted\n"
            "  line 2: wrong support: {1} reported 3, counted 2\n"
            "  missing: {0 1} occurs in 2 transactions (minimum 2) but is not reported\n");
}

// A fixed data set of 8 transactions; its frequent itemsets at support 2 are
// edited by each case.
const TransactionList& handData() {
  static const TransactionList data = TransactionList::fromRows(
      {{0, 1, 2, 3}, {0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 1, 2, 3}, {2, 4}, {0, 4}, {5}}, 7);
  return data;
}

// One edit of the correct result and its full outcome. Dropped lines go first and added ones
// follow at the end, so the first added line is number 17 when nothing is dropped and 16 after one
// drop.
struct WrongResult {
  // Serves both as the last part of the test's name and as the printed parameter, so it must be
  // unique in the suite and hold only letters, digits and underscores.
  const char* name;
  std::vector<std::string> drop;      // lines removed from the correct result
  std::vector<std::string> add;       // lines appended
  std::vector<std::string> expected;  // problems that must be shown, whole
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WrongResult; without it a failing case would be printed as raw bytes.
void PrintTo(const WrongResult& c, std::ostream* os) { *os << c.name; }

class VerifyFails : public testing::TestWithParam<WrongResult> {};

// Rebuilds the result file from brute force for each case instead of storing it, so the expected
// supports come from a computation independent of the checker.
TEST_P(VerifyFails, NamesTheItemset) {
  const WrongResult& c = GetParam();
  std::string text;
  std::vector<std::string> lines;
  std::string correct = test_support::formatItemsets(bruteForce(handData(), 2));
  // Splits at newlines, leaving them out of the pieces. The text must end in a newline: otherwise
  // the last find would give npos, end + 1 would wrap to 0 and the loop would start over.
  for (std::size_t pos = 0, end; pos < correct.size(); pos = end + 1) {
    end = correct.find('\n', pos);
    lines.push_back(correct.substr(pos, end - pos));
  }
  for (const std::string& line : c.drop) {
    const auto at = std::ranges::find(lines, line);
    // A line to drop must match exactly, support included. Without this stop a mistyped entry
    // would pass end() to erase, which is undefined.
    ASSERT_NE(at, lines.end()) << "no line " << line << " in\n" << correct;
    lines.erase(at);
  }
  lines.insert(lines.end(), c.add.begin(), c.add.end());
  for (const std::string& line : lines) text += line + "\n";
  const CheckReport report = checkText(handData(), 2, text);
  EXPECT_FALSE(report.pass);
  for (const std::string& problem : c.expected) {
    // Looks for the whole message, not a part of it, and in any order.
    EXPECT_TRUE(std::ranges::find(report.shown, problem) != report.shown.end())
        << "expected \"" << problem << "\" in\n"
        << shown(report);
  }
  // Together with the search above this proves that nothing else was reported. For example, the
  // duplicate "0 1 (5)" also has a wrong support, since {0 1} occurs 4 times, but must count as
  // one problem.
  EXPECT_EQ(report.problems, static_cast<std::int64_t>(c.expected.size())) << shown(report);
}

// Some cases also fix what is not reported. In MissingTopLevels the four triples are missing but
// {0 1 2 3} is not named, as candidates are joined from reported itemsets only. In
// MissingMiddleItemset {0 1 2 3} also contains the absent {1 3}, yet only the two triples
// complain: subsets are checked one item smaller.
INSTANTIATE_TEST_SUITE_P(
    HandMade, VerifyFails,
    testing::Values(
        WrongResult{
            "MissingTopItemset",
            {"0 1 2 3 (2)"},
            {},
            {"missing: {0 1 2 3} occurs in 2 transactions (minimum 2) but is not reported"}},
        WrongResult{"MissingTopLevels",
                    {"0 1 2 3 (2)", "0 1 2 (3)", "0 1 3 (3)", "1 2 3 (3)", "0 2 3 (2)"},
                    {},
                    {"missing: {0 1 2} occurs in 3 transactions (minimum 2) but is not reported",
                     "missing: {0 1 3} occurs in 3 transactions (minimum 2) but is not reported",
                     "missing: {0 2 3} occurs in 2 transactions (minimum 2) but is not reported",
                     "missing: {1 2 3} occurs in 3 transactions (minimum 2) but is not reported"}},
        WrongResult{
            "MissingMiddleLevel",
            {"0 1 2 (3)", "0 1 3 (3)", "1 2 3 (3)", "0 2 3 (2)"},
            {},
            {"missing: {0 1 2} occurs in 3 transactions (minimum 2) but is not reported",
             "missing: {0 1 3} occurs in 3 transactions (minimum 2) but is not reported",
             "missing: {0 2 3} occurs in 2 transactions (minimum 2) but is not reported",
             "missing: {1 2 3} occurs in 3 transactions (minimum 2) but is not reported",
             "line 12: subset missing: {0 1 2 3} is reported but its subset {1 2 3} is not",
             "line 12: subset missing: {0 1 2 3} is reported but its subset {0 2 3} is not",
             "line 12: subset missing: {0 1 2 3} is reported but its subset {0 1 3} is not",
             "line 12: subset missing: {0 1 2 3} is reported but its subset {0 1 2} is not"}},
        WrongResult{"MissingMiddleItemset",
                    {"1 3 (4)"},
                    {},
                    {"missing: {1 3} occurs in 4 transactions (minimum 2) but is not reported",
                     "line 12: subset missing: {0 1 3} is reported but its subset {1 3} is not",
                     "line 14: subset missing: {1 2 3} is reported but its subset {1 3} is not"}},
        WrongResult{"MissingItem",
                    {"4 (2)"},
                    {},
                    {"missing: {4} occurs in 2 transactions (minimum 2) but is not reported"}},
        WrongResult{"WrongSupport",
                    {"1 3 (4)"},
                    {"3 1 (7)"},
                    {"line 16: wrong support: {1 3} reported 7, counted 4"}},
        WrongResult{"WrongSupportOfTopItemset",
                    {"0 1 2 3 (2)"},
                    {"0 1 2 3 (3)"},
                    {"line 16: wrong support: {0 1 2 3} reported 3, counted 2"}},
        WrongResult{"ExtraInfrequent",
                    {},
                    {"2 4 (1)"},
                    {"line 17: infrequent: {2 4} reported with support 1, below the minimum 2"}},
        WrongResult{"ExtraInfrequentWithInventedSupport",
                    {},
                    {"4 2 (2)"},
                    {"line 17: wrong support: {2 4} reported 2, counted 1, below the minimum 2"}},
        WrongResult{"ExtraWithoutSubsets",
                    {},
                    {"6 5 (3)"},
                    {"line 17: wrong support: {5 6} reported 3, counted 0, below the minimum 2",
                     "line 17: subset missing: {5 6} is reported but its subset {6} is not",
                     "line 17: subset missing: {5 6} is reported but its subset {5} is not"}},
        WrongResult{"ExtraAboveTheTop",
                    {},
                    {"0 1 2 3 4 (2)"},
                    {"line 17: wrong support: {0 1 2 3 4} reported 2, counted 0, below the "
                     "minimum 2",
                     "line 17: subset missing: {0 1 2 3 4} is reported but its subset {1 2 3 4} is "
                     "not",
                     "line 17: subset missing: {0 1 2 3 4} is reported but its subset {0 2 3 4} is "
                     "not",
                     "line 17: subset missing: {0 1 2 3 4} is reported but its subset {0 1 3 4} is "
                     "not",
                     "line 17: subset missing: {0 1 2 3 4} is reported but its subset {0 1 2 4} is "
                     "not"}},
        WrongResult{"Duplicate",
                    {},
                    {"0 1 (5)"},
                    {"line 17: duplicate: {0 1} is reported again (first on line 6)"}},
        WrongResult{"DuplicateInAnotherOrder",
                    {},
                    {"2 1 0 (3)"},
                    {"line 17: duplicate: {0 1 2} is reported again (first on line 12)"}},
        WrongResult{"ItemOutOfRange",
                    {},
                    {"0 7 (2)"},
                    {"line 17: item out of range: {0 7} holds item 7, outside 0..6 (the data has 7 "
                     "items)"}},
        WrongResult{"HugeItem",
                    {},
                    {"2147483647 (2)"},
                    {"line 17: item out of range: {2147483647} holds item 2147483647, outside 0..6 "
                     "(the data has 7 items)"}},
        WrongResult{"RepeatedItem",
                    {},
                    {"1 1 (6)"},
                    {"line 17: repeated item: {1 1} holds item 1 more than once"}},
        WrongResult{"EmptyItemsetWrongCount",
                    {},
                    {"(7)"},
                    {"line 17: wrong support: the empty itemset {} reported 7, counted 8"}},
        WrongResult{"EmptyItemsetTwice",
                    {},
                    {"(8)", "(8)"},
                    {"line 18: duplicate: {} is reported again (first on line 17)"}}),
    [](const testing::TestParamInfo<WrongResult>& info) { return std::string(info.param.name); });

// The empty itemset is optional: leaving it out is no problem, and when given its support must be
// the number of transactions, here 8. The summary mentions that check once such a line is present.
TEST(Verify, HandDataResultPassesAsWrittenAndWithTheEmptyItemset) {
  const std::string correct = test_support::formatItemsets(bruteForce(handData(), 2));
  EXPECT_TRUE(checkText(handData(), 2, correct).pass);
  const CheckReport report = checkText(handData(), 2, "(8)\n" + correct);
  EXPECT_TRUE(report.pass) << shown(report);
  EXPECT_NE(report.summary.find("the empty itemset against the transaction count"),
            std::string::npos)
      << report.summary;
}

// Levels 1 and 2 empty must not end the check before level 3.
TEST(Verify, AnItemsetAboveEmptyLevelsIsStillRecounted) {
  // No single item reaches support 6 (the highest is 5), so nothing is missing. The 4 problems are
  // the wrong support and the three absent pairs {0 1}, {0 2} and {1 2}.
  const CheckReport report = checkText(handData(), 6, "0 1 2 (6)\n");
  EXPECT_FALSE(report.pass);
  EXPECT_EQ(report.problems, 4) << shown(report);
  EXPECT_TRUE(
      names(report, "line 1: wrong support: {0 1 2} reported 6, counted 3, below the minimum 6"))
      << shown(report);
  EXPECT_TRUE(
      names(report, "line 1: subset missing: {0 1 2} is reported but its subset {1 2} is not"))
      << shown(report);
}

// Itemsets read for any item number (no data at hand) and then checked: an
// item beyond the data's is named as if the data had been known when reading.
TEST(Verify, ItemsTakenInForAWiderRangeAreNamedAndLeftOut) {
  // Built without an item count, unlike in checkText, so reading accepts item 9 and the range
  // check is left to checkItemsets, which knows the data.
  ReportedItemsets reported;
  ASSERT_TRUE(parseItemsets(test_support::formatItemsets(bruteForce(handData(), 2)) + "9 0 (2)\n",
                            "r.txt", reported)
                  .ok);
  CheckOptions options;
  options.shownLimit = 10;
  const CheckReport report = checkItemsets(handData(), 2, reported, options);
  // Comparing the whole list shows that {0 9} causes one problem only: it is not also recounted or
  // searched for its subset {9}. The message gives the items in ascending order although the line
  // reads "9 0".
  EXPECT_EQ(report.shown,
            std::vector<std::string>{"line 17: item out of range: {0 9} holds item 9, "
                                     "outside 0..6 (the data has 7 items)"});
  // The itemset left out still counts as reported: 16 correct ones and this one.
  EXPECT_NE(report.summary.find("17 itemsets"), std::string::npos) << report.summary;
}

TEST(Verify, MinimumBelowOneFails) {
  // The empty result lacks every frequent item, yet only the minimum itself is named, so the check
  // must stop there.
  const CheckReport report = check(handData(), 0, {});
  EXPECT_FALSE(report.pass);
  EXPECT_EQ(report.shown, std::vector<std::string>{"minimum support 0: it must be at least 1"});
}

TEST(Verify, ShowsOnlyTheFirstProblemsButCountsThemAll) {
  std::vector<ReportedItemset> reported;
  // Each set repeats its item, giving 7 problems. The last field is the line number; 0 stands for
  // none, and messages then have no line prefix.
  for (int i = 0; i < 7; ++i) reported.push_back({{i, i}, 2, 0});
  const CheckReport report = checkItemsets(handData(), 2, reported, nullptr, 3);
  EXPECT_EQ(report.shown.size(), 3u);
  // More than 7 because the frequent items of the data are unreported as well; the limit of 3 cuts
  // the list but not this count.
  EXPECT_GT(report.problems, 7);
  EXPECT_NE(formatCheckReport(report).find("(the first 3 below)"), std::string::npos);
}

TEST(Verify, NothingFrequentAndNoTransactionsPass) {
  const TransactionList data = randomData(7, 20, 6, 0.3);
  // With 20 transactions nothing can reach 21, so an empty result is complete.
  EXPECT_TRUE(check(data, 21, {}).pass);
  EXPECT_FALSE(check(data, 21, {{{}, 20, 0}}).pass) << "the empty itemset is below the minimum";
  // At a minimum of 20 the empty itemset just qualifies. This also needs data where no item is in
  // all 20 rows, or that item would be missing; at density 0.3 this is practically certain, but a
  // much higher density could break it.
  EXPECT_TRUE(check(data, 20, {{{}, 20, 0}}).pass);
  const TransactionList none;
  const CheckReport report = check(none, 1, {});
  EXPECT_TRUE(report.pass) << shown(report);
  EXPECT_NE(report.summary.find("of 0 transactions"), std::string::npos) << report.summary;
  // Without items there is no valid range to print (it would read 0..-1), so the message has a
  // form of its own.
  EXPECT_EQ(
      check(none, 1, {{{0}, 1, 0}}).shown,
      std::vector<std::string>{"item out of range: {0} holds item 0, but the data has no items"});
}

}  // namespace
