// Tests of the checker on closed and maximal results: each hand-made fault
// FAILs naming the itemset, correct results of random data (enumerated by
// brute force) PASS in any written form, every single-itemset fault of them
// is named, and the counts summed over two shares of the data give the
// whole data's verdict.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "check/verify.h"
#include "tests/check/verify_test_support.h"
#include "tests/support/itemset_text.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;
using namespace apriori::check;

namespace {

using namespace verify_test;

// 8 transactions over items 0-6. At support 2 the frequent itemsets are the
// items 0-4 and every subset of {0 1 2 3}; the closed ones are {0} {1} {2}
// {4} {0 1} {1 2} {1 3} {0 1 2} {0 1 3} {1 2 3} {0 1 2 3}, the maximal ones
// {4} and {0 1 2 3}.
const TransactionList& handData() {
  // Built on the first call and shared by reference afterwards, so no test may depend on changing
  // it. Item 5 occurs once and falls below support 2. The 7 makes item 6 a valid number although
  // no row holds it.
  static const TransactionList data = TransactionList::fromRows(
      {{0, 1, 2, 3}, {0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 1, 2, 3}, {2, 4}, {0, 4}, {5}}, 7);
  return data;
}

// One itemset per line with its support in brackets, shorter itemsets first and then by items. {3}
// is left out because its support 4 equals that of {1 3}. {0 2}, {0 3} and {2 3} have support 3,
// as do {0 1 2}, {0 1 3} and {1 2 3}. The order fixes the line numbers that the fault cases
// expect.
const char* const kClosed =
    "0 (5)\n1 (5)\n2 (5)\n4 (2)\n0 1 (4)\n1 2 (4)\n1 3 (4)\n0 1 2 (3)\n0 1 3 (3)\n1 2 3 (3)\n"
    "0 1 2 3 (2)\n";
// Item 4 meets item 2 in one row and item 0 in another, so no pair with it reaches support 2 and
// {4} stands alone. All other frequent itemsets lie inside {0 1 2 3}.
const char* const kMaximal = "4 (2)\n0 1 2 3 (2)\n";

// Ties the two constants to the data: the comparison is on whole strings, so order and layout must
// match as well as the supports. The other hand-made tests build on these constants, so after a
// change to the rows this is the test to put right first.
TEST(VerifyTargets, TheHandResultsAreWhatBruteForceFinds) {
  const FrequentItemsets all = bruteForce(handData(), 2);
  EXPECT_EQ(test_support::formatItemsets(condensed(all, Target::closed)), kClosed);
  EXPECT_EQ(test_support::formatItemsets(condensed(all, Target::maximal)), kMaximal);
}

TEST(VerifyTargets, CorrectHandResultsPassAndSayWhatWasChecked) {
  CheckReport report = checkText(handData(), 2, kClosed, Target::closed);
  // The whole text is compared, so a change of wording in the report has to be repeated here. The
  // levels count the lines of kClosed by size: 4 + 3 + 3 + 1 = 11.
  EXPECT_EQ(formatCheckReport(report),
            "PASS: 11 closed itemsets (level 1: 4, level 2: 3, level 3: 3, level 4: 1) at minimum "
            "support 2 of 8 transactions; checked: item numbers, duplicates, every support "
            "recounted, every itemset closed, the closures of 11 frequent extensions of closed "
            "itemsets looked up\n");
  report = checkText(handData(), 2, kMaximal, Target::maximal);
  EXPECT_TRUE(report.pass) << shown(report);
  EXPECT_NE(report.summary.find("2 maximal itemsets (level 1: 1, level 4: 1)"), std::string::npos)
      << report.summary;
  // The empty itemset is closed here (no item is in every transaction) but
  // not maximal.
  EXPECT_TRUE(checkText(handData(), 2, std::string("(8)\n") + kClosed, Target::closed).pass);
  // A line with only a support stands for the empty itemset, held by all 8 rows. No item has
  // support above 5, which makes it closed, yet {0} is frequent, which keeps it from being
  // maximal. Comparing the full list also demands that the two correct lines after it raise no
  // problem.
  report = checkText(handData(), 2, std::string("(8)\n") + kMaximal, Target::maximal);
  EXPECT_EQ(report.shown, std::vector<std::string>{"line 1: not maximal: {} (support 8) has the "
                                                   "frequent superset {0} (support 5)"});
}

struct WrongTarget {
  const char* name;
  Target target;
  std::vector<std::string> drop;      // lines removed from the correct result
  std::vector<std::string> add;       // lines appended
  std::vector<std::string> expected;  // every problem, whole
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WrongTarget. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const WrongTarget& c, std::ostream* os) { *os << c.name; }

class VerifyTargetFails : public testing::TestWithParam<WrongTarget> {};

// Cuts the correct text into lines, applies the case's drops and additions, joins the lines again
// and checks the text. The problems must equal the expected ones exactly, so a fault that sets off
// a second, unplanned message fails too.
TEST_P(VerifyTargetFails, NamesTheItemset) {
  const WrongTarget& c = GetParam();
  std::vector<std::string> lines;
  const std::string correct = c.target == Target::closed ? kClosed : kMaximal;
  // Relies on each line ending in a newline, as both constants do. `end` is set in the body before
  // the loop step reads it. Without a final newline, find would give npos, and npos + 1 wraps to
  // 0, starting the text over without end.
  for (std::size_t pos = 0, end; pos < correct.size(); pos = end + 1) {
    end = correct.find('\n', pos);
    lines.push_back(correct.substr(pos, end - pos));
  }
  for (const std::string& line : c.drop) {
    const auto at = std::ranges::find(lines, line);
    // A mistyped line in a case stops the test here, before erase is given the end iterator.
    ASSERT_NE(at, lines.end()) << line;
    lines.erase(at);
  }
  lines.insert(lines.end(), c.add.begin(), c.add.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const CheckReport report = checkText(handData(), 2, text, c.target);
  EXPECT_FALSE(report.pass);
  // Both lists are sorted so that the test does not depend on the order in which the checker finds
  // problems.
  std::vector<std::string> shownSorted = report.shown;
  std::vector<std::string> expected = c.expected;
  std::ranges::sort(shownSorted);
  std::ranges::sort(expected);
  EXPECT_EQ(shownSorted, expected) << shown(report);
  EXPECT_EQ(report.problems, static_cast<std::int64_t>(c.expected.size()));
}

// Cases with one expected message also show what must not be reported. With "1 0 (5)" in place of
// "0 1 (4)" the itemset is present with a wrong support, so it is not missing as well. {0 1 2 3 4}
// occurs in no row, so it cannot stand in for {0 1 2 3}, which is still missing. The lambda's
// names become parts of test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    HandMade, VerifyTargetFails,
    testing::Values(
        WrongTarget{"NotClosed",
                    Target::closed,
                    {},
                    {"2 3 (3)"},
                    {"line 12: not closed: {2 3} has support 3, as has its superset {1 2 3}"}},
        WrongTarget{"NotClosedByTwoItems",
                    Target::closed,
                    {},
                    {"3 (4)"},
                    {"line 12: not closed: {3} has support 4, as has its superset {1 3}"}},
        WrongTarget{"MissingClosed",
                    Target::closed,
                    {"1 3 (4)"},
                    {},
                    {"missing: closed {1 3} (support 4) is not reported"}},
        WrongTarget{"MissingClosedItem",
                    Target::closed,
                    {"4 (2)"},
                    {},
                    {"missing: closed {4} (support 2) is not reported"}},
        WrongTarget{"MissingTopClosed",
                    Target::closed,
                    {"0 1 2 3 (2)"},
                    {},
                    {"missing: closed {0 1 2 3} (support 2) is not reported"}},
        WrongTarget{"MissingClosedAndNotClosedInItsPlace",
                    Target::closed,
                    {"0 1 2 (3)"},
                    {"0 2 (3)"},
                    {"line 11: not closed: {0 2} has support 3, as has its superset {0 1 2}",
                     "missing: closed {0 1 2} (support 3) is not reported"}},
        WrongTarget{"WrongSupportOfAClosedSet",
                    Target::closed,
                    {"0 1 (4)"},
                    {"1 0 (5)"},
                    {"line 11: wrong support: {0 1} reported 5, counted 4"}},
        WrongTarget{"InfrequentClosedSet",
                    Target::closed,
                    {},
                    {"2 4 (1)"},
                    {"line 12: infrequent: {2 4} reported with support 1, below the minimum 2"}},
        WrongTarget{"DuplicateClosedSet",
                    Target::closed,
                    {},
                    {"3 2 1 (3)"},
                    {"line 12: duplicate: {1 2 3} is reported again (first on line 10)"}},
        WrongTarget{"NotMaximal",
                    Target::maximal,
                    {},
                    {"0 1 2 (3)"},
                    {"line 3: not maximal: {0 1 2} (support 3) has the frequent superset "
                     "{0 1 2 3} (support 2)"}},
        WrongTarget{"MissingMaximalItem",
                    Target::maximal,
                    {"4 (2)"},
                    {},
                    {"missing: maximal {4} (support 2) is not reported"}},
        WrongTarget{"MissingTopMaximal",
                    Target::maximal,
                    {"0 1 2 3 (2)"},
                    {},
                    {"missing: maximal {0 1 2 3} (support 2) is not reported"}},
        WrongTarget{"SubsetInsteadOfMaximal",
                    Target::maximal,
                    {"0 1 2 3 (2)"},
                    {"2 1 0 (3)"},
                    {"line 2: not maximal: {0 1 2} (support 3) has the frequent superset "
                     "{0 1 2 3} (support 2)",
                     "missing: maximal {0 1 2 3} (support 2) is not reported"}},
        WrongTarget{"InfrequentSupersetInsteadOfMaximal",
                    Target::maximal,
                    {"0 1 2 3 (2)"},
                    {"0 1 2 3 4 (2)"},
                    {"line 2: wrong support: {0 1 2 3 4} reported 2, counted 0, below the "
                     "minimum 2",
                     "missing: maximal {0 1 2 3} (support 2) is not reported"}},
        WrongTarget{"NothingReported",
                    Target::maximal,
                    {"4 (2)", "0 1 2 3 (2)"},
                    {},
                    {"missing: maximal {4} (support 2) is not reported",
                     "missing: maximal {0 1 2 3} (support 2) is not reported"}}),
    [](const testing::TestParamInfo<WrongTarget>& info) { return std::string(info.param.name); });

// Small random data sets: sparse and dense, several minimum supports.
struct RandomCase {
  // Seeds the rows, and in one test the shuffle too, so a failing case can be repeated from its
  // trace.
  unsigned seed;
  int transactions;
  int items;
  double density;
  std::int64_t minSupport;
};

// Gives 4 densities times 4 supports, 16 cases with seeds 100 to 115. Nine items allow at most 2^9
// - 1 = 511 non-empty itemsets, which keeps brute force and a check per itemset affordable.
std::vector<RandomCase> randomCases() {
  std::vector<RandomCase> cases;
  unsigned seed = 100;
  for (const double density : {0.2, 0.5, 0.8, 0.95}) {
    for (const std::int64_t minSupport : {1, 2, 5, 12}) {
      // The seed moves on with each case, so cases of equal density still get different seeds.
      cases.push_back({seed++, 30, 9, density, minSupport});
    }
  }
  return cases;
}

// Density is left out because the seed already tells the cases of randomCases apart.
std::string traceOf(const RandomCase& c, Target target) {
  return std::string(target == Target::closed ? "closed" : "maximal") + ", seed " +
         std::to_string(c.seed) + ", minimum " + std::to_string(c.minSupport);
}

TEST(VerifyTargetsRandom, CorrectResultsPassInEveryWrittenForm) {
  for (const Target target : {Target::closed, Target::maximal}) {
    for (const RandomCase& c : randomCases()) {
      SCOPED_TRACE(traceOf(c, target));
      const TransactionList data = randomData(c.seed, c.transactions, c.items, c.density);
      const std::vector<ReportedItemset> correct =
          toReported(condensed(bruteForce(data, c.minSupport), target));
      // First the itemsets are handed over directly; below, the same result goes through written
      // text, so parsing is covered as well.
      CheckReport report = check(data, c.minSupport, correct, nullptr, target);
      EXPECT_TRUE(report.pass) << shown(report);
      // Items reversed within each line, lines shuffled.
      std::vector<ReportedItemset> written = correct;
      std::mt19937 random(c.seed);
      // Brute force gives one fixed order; reversing the items and shuffling the lines makes sure
      // the checker sorts for itself.
      for (ReportedItemset& r : written) std::ranges::reverse(r.items);
      std::ranges::shuffle(written, random);
      report = checkText(data, c.minSupport, textOf(written), target);
      EXPECT_TRUE(report.pass) << shown(report);
    }
  }
}

// Each closed or maximal itemset dropped is named as missing; each support
// off by one is named; each frequent itemset that is not closed (or not
// maximal) added is named.
TEST(VerifyTargetsRandom, EverySingleItemsetFaultIsNamed) {
  for (const Target target : {Target::closed, Target::maximal}) {
    const char* kind = target == Target::closed ? "closed " : "maximal ";
    for (const RandomCase& c : randomCases()) {
      SCOPED_TRACE(traceOf(c, target));
      const TransactionList data = randomData(c.seed, c.transactions, c.items, c.density);
      const FrequentItemsets all = bruteForce(data, c.minSupport);
      const std::vector<ReportedItemset> correct = toReported(condensed(all, target));
      for (std::size_t i = 0; i < correct.size(); ++i) {
        std::vector<ReportedItemset> reported = correct;
        reported.erase(reported.begin() + static_cast<std::ptrdiff_t>(i));
        const std::string name = showItemset(correct[i].items);
        CheckReport report = check(data, c.minSupport, reported, nullptr, target);
        // The support in the expected text also pins what the checker counted for an itemset it
        // was not given. ASSERT ends the test at the first failure instead of repeating it for
        // hundreds of itemsets.
        ASSERT_TRUE(names(report, "missing: " + std::string(kind) + name + " (support " +
                                      std::to_string(correct[i].support) + ")"))
            << "dropped " << name << "\n"
            << shown(report);
        // Starts again from the full result, since the itemset at i was erased above.
        reported = correct;
        // Even positions go up by one, odd ones down. Going down can take a support at the minimum
        // below it, for example 2 to 1 at minimum 2, and that must still be named as a wrong
        // support.
        reported[i].support += i % 2 == 0 ? 1 : -1;
        report = check(data, c.minSupport, reported, nullptr, target);
        ASSERT_TRUE(names(report, "wrong support: " + name)) << shown(report);
      }
      const std::vector<ReportedItemset> every = toReported(all);
      std::size_t added = 0;
      for (const ReportedItemset& extra : every) {
        // Skips the itemsets that belong in the result; adding one of those would be a duplicate,
        // a different fault.
        if (std::ranges::any_of(correct, [&](const auto& r) { return r.items == extra.items; })) {
          continue;
        }
        // Tries at most 25 extras per case, as each costs a whole check.
        if (++added > 25) break;
        std::vector<ReportedItemset> reported = correct;
        reported.push_back(extra);
        const CheckReport report = check(data, c.minSupport, reported, nullptr, target);
        ASSERT_TRUE(names(report, (target == Target::closed ? "not closed: " : "not maximal: ") +
                                      showItemset(extra.items)))
            << shown(report);
        // The extra itemset carries its true support, so it must raise this one problem and
        // disturb nothing else.
        EXPECT_EQ(report.problems, 1) << shown(report);
      }
    }
  }
}

// The checks of both targets made by two processes at once, each on its
// share of the transactions, adding every count array through a barrier:
// what the checks count next depends on summed counts, so both must see the
// same sums and make the same calls.
CheckReport checkInTwo(const TransactionList (&shares)[2], std::int64_t minSupport,
                       const std::vector<ReportedItemset>& reported, Target target) {
  PairedSum sum;
  CheckReport reports[2];
  // The two checks have to run at the same time: a party waits at the barrier for the other's
  // counts, so running them one after the other would hang.
  std::thread second([&] {
    const CountSum party = sum.party(1);
    reports[1] = check(shares[1], minSupport, reported, &party, target);
    sum.finish(1);
  });
  // Passed on by address, so it has to outlive the check.
  const CountSum party = sum.party(0);
  reports[0] = check(shares[0], minSupport, reported, &party, target);
  sum.finish(0);
  // The join must come before reports[1] and the state of `sum` are read, as the other thread
  // writes them.
  second.join();
  EXPECT_FALSE(sum.outOfStep());
  EXPECT_EQ(sum.calls(0), sum.calls(1));
  // Equal texts let the caller look at one report as the verdict of both.
  EXPECT_EQ(formatCheckReport(reports[0]), formatCheckReport(reports[1]));
  return reports[0];
}

TEST(VerifyTargetsCountSum, SharesCheckedTogetherGiveTheWholeDatasVerdict) {
  for (const Target target : {Target::closed, Target::maximal}) {
    for (const RandomCase& c : randomCases()) {
      SCOPED_TRACE(traceOf(c, target));
      const TransactionList whole = randomData(c.seed, c.transactions, c.items, c.density);
      Rows rows[2];
      for (int t = 0; t < whole.numTransactions(); ++t) {
        const std::span<const int> row = whole.transaction(t);
        // Every third row goes to the first share, so 30 rows split unevenly into 10 and 20.
        rows[t % 3 == 0 ? 0 : 1].emplace_back(row.begin(), row.end());
      }
      // Both shares keep the item count of the whole data, even if a share lacks the highest
      // items; otherwise their count arrays would differ in length and could not be added.
      const TransactionList shares[2] = {TransactionList::fromRows(rows[0], whole.numItems),
                                         TransactionList::fromRows(rows[1], whole.numItems)};
      std::vector<ReportedItemset> reported =
          toReported(condensed(bruteForce(whole, c.minSupport), target));
      const CheckReport report = checkInTwo(shares, c.minSupport, reported, target);
      EXPECT_TRUE(report.pass) << shown(report);
      if (reported.size() < 2) continue;
      // The first share alone must fail on the same result, which shows that the pass above came
      // from the summed counts.
      EXPECT_FALSE(check(shares[0], c.minSupport, reported, nullptr, target).pass) << "one share";
      // A copy, because pop_back destroys the element and its items are still needed for the
      // expected name.
      const ReportedItemset dropped = reported.back();
      reported.pop_back();
      const CheckReport fault = checkInTwo(shares, c.minSupport, reported, target);
      EXPECT_TRUE(names(
          fault, "missing: " + std::string(target == Target::closed ? "closed " : "maximal ") +
                     showItemset(dropped.items)))
          << shown(fault);
    }
  }
}

// Items named: a result written by names checks as the same result written
// by numbers; a name the transactions lack is a problem naming it.
TEST(VerifyTargetsNames, ResultsWrittenByNamesCheckLikeNumbers) {
  std::vector<std::string> words;
  // Gives item-a to item-i, one for each of the 9 items in the random cases, so item-z further
  // down is unknown.
  for (int i = 0; i < 9; ++i) words.push_back("item-" + std::string(1, static_cast<char>('a' + i)));
  const ItemLabels labels = ItemLabels::names(words);
  for (const Target target : {Target::all, Target::closed, Target::maximal}) {
    for (const RandomCase& c : randomCases()) {
      SCOPED_TRACE(traceOf(c, target));
      const TransactionList data = randomData(c.seed, c.transactions, c.items, c.density);
      const FrequentItemsets all = bruteForce(data, c.minSupport);
      const std::vector<ReportedItemset> correct =
          toReported(target == Target::all ? all : condensed(all, target));
      CheckReport report = checkText(data, c.minSupport, textOf(correct, &labels), target, &labels);
      EXPECT_TRUE(report.pass) << shown(report);
      // High supports on sparse rows can leave nothing frequent, and back() and pop_back() need an
      // element.
      if (correct.empty()) continue;
      // The last itemset dropped: named by its labels.
      std::vector<ReportedItemset> fewer = correct;
      fewer.pop_back();
      report = checkText(data, c.minSupport, textOf(fewer, &labels), target, &labels);
      std::string name = "{";
      for (int item : correct.back().items) {
        // The name holds more than the opening brace once an item is written, so the space goes
        // between items and not before the first.
        name += (name.size() > 1 ? " " : "") + words[static_cast<std::size_t>(item)];
      }
      // Looks for the braced names alone, since the words before them differ by target.
      EXPECT_TRUE(names(report, name + "}")) << shown(report);
    }
  }
  const TransactionList data = randomData(3, 30, 9, 0.5);
  const std::vector<ReportedItemset> correct = toReported(bruteForce(data, 5));
  // The added line mixes a known name with an unknown one. It follows one line per itemset, hence
  // line correct.size() + 1 below.
  const CheckReport report =
      checkText(data, 5, textOf(correct, &labels) + "item-a item-z (5)\n", Target::all, &labels);
  EXPECT_FALSE(report.pass);
  // One problem in all: the unreadable line must not spoil the correct lines before it or bring a
  // second message about its support.
  EXPECT_EQ(report.problems, 1) << shown(report);
  EXPECT_EQ(report.shown[0], "line " + std::to_string(correct.size() + 1) +
                                 ": unknown item: \"item-z\" is not an item of the transactions");
}

}  // namespace
