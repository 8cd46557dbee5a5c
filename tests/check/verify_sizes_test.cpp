// Tests of the checker on results limited in size (--min-size, --max-size):
// every target's correct result PASSes within each pair of limits, each
// itemset of the range dropped is named as missing, one outside the range
// reported is named as too small or too large, and two processes checking
// their shares stay in step. Closed and maximal itemsets are those among all
// frequent itemsets, then kept by size, as the miners deliver them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "check/verify.h"
#include "tests/check/verify_test_support.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;
using namespace apriori::check;

namespace {

using namespace verify_test;

struct Sizes {
  int min;
  int max;  // 0: no limit
};

std::string traceOf(Target target, Sizes sizes) {
  return std::string(target == Target::all      ? "all"
                     : target == Target::closed ? "closed"
                                                : "maximal") +
         ", sizes " + std::to_string(sizes.min) + ".." + std::to_string(sizes.max);
}

bool within(std::size_t k, Sizes sizes) {
  return static_cast<int>(k) >= sizes.min && (sizes.max == 0 || static_cast<int>(k) <= sizes.max);
}

// What a miner delivers: the target's itemsets among all frequent ones, then
// those within the sizes.
std::vector<ReportedItemset> expected(const TransactionList& data, std::int64_t minSupport,
                                      Target target, Sizes sizes) {
  const FrequentItemsets all = bruteForce(data, minSupport);
  std::vector<ReportedItemset> kept;
  for (ReportedItemset& r : toReported(target == Target::all ? all : condensed(all, target))) {
    if (within(r.items.size(), sizes)) kept.push_back(std::move(r));
  }
  return kept;
}

CheckOptions optionsOf(Target target, Sizes sizes, const CountSum* sum = nullptr) {
  CheckOptions options;
  options.target = target;
  options.minSize = sizes.min;
  options.maxSize = sizes.max;
  options.sum = sum;
  options.shownLimit = 1000;
  return options;
}

CheckReport checkSized(const TransactionList& data, std::int64_t minSupport,
                       const std::vector<ReportedItemset>& reported, Target target, Sizes sizes,
                       const CountSum* sum = nullptr) {
  ReportedItemsets held(data.numItems);
  for (const ReportedItemset& r : reported) held.add(r.items, r.support, r.line);
  return checkItemsets(data, minSupport, held, optionsOf(target, sizes, sum));
}

// 8 transactions over items 0-6 (as in verify_targets_test.cpp): at support 2
// the frequent itemsets are the items 0-4 and every subset of {0 1 2 3}.
const TransactionList& handData() {
  static const TransactionList data = TransactionList::fromRows(
      {{0, 1, 2, 3}, {0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 1, 2, 3}, {2, 4}, {0, 4}, {5}}, 7);
  return data;
}

// The result of --min-size 2 --max-size 3: the six pairs and four triples of
// {0 1 2 3}.
const char* const kPairsAndTriples =
    "0 1 (4)\n0 2 (3)\n0 3 (3)\n1 2 (4)\n1 3 (4)\n2 3 (3)\n0 1 2 (3)\n0 1 3 (3)\n0 2 3 (2)\n"
    "1 2 3 (3)\n";

CheckReport checkHand(const std::string& text, Target target = Target::all, Sizes sizes = {2, 3}) {
  ReportedItemsets reported(handData().numItems);
  const ItemsetFileRead read = parseItemsets(text, "r.txt", reported);
  EXPECT_TRUE(read.ok) << read.error;
  return checkItemsets(handData(), 2, reported, optionsOf(target, sizes));
}

TEST(VerifySizes, AResultOfTwoToThreeItemsPassesAndSaysItsSizes) {
  const CheckReport report = checkHand(kPairsAndTriples);
  EXPECT_EQ(formatCheckReport(report),
            "PASS: 10 itemsets (level 2: 6, level 3: 4) of 2 to 3 items at minimum support 2 of 8 "
            "transactions; checked: item numbers, duplicates, every support recounted, 10 frequent "
            "itemsets within the sizes enumerated (14 extensions counted)\n");
  // Without the limits the same file lacks the items and the quadruple.
  const CheckReport unlimited = checkHand(kPairsAndTriples, Target::all, {1, 0});
  EXPECT_FALSE(unlimited.pass);
  EXPECT_TRUE(names(unlimited, "missing: {0 1 2 3}")) << shown(unlimited);
  EXPECT_TRUE(names(unlimited, "missing: {4}")) << shown(unlimited);
}

TEST(VerifySizes, AMissingPairOrTripleOrAReportedQuadrupleFails) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> problems;  // every one, whole
  } cases[] = {
      {"pair missing",
       "0 1 (4)\n0 3 (3)\n1 2 (4)\n1 3 (4)\n2 3 (3)\n0 1 2 (3)\n0 1 3 (3)\n0 2 3 (2)\n1 2 3 (3)\n",
       {"missing: {0 2} occurs in 3 transactions (minimum 2) but is not reported"}},
      {"triple missing",
       "0 1 (4)\n0 2 (3)\n0 3 (3)\n1 2 (4)\n1 3 (4)\n2 3 (3)\n0 1 2 (3)\n0 1 3 (3)\n1 2 3 (3)\n",
       {"missing: {0 2 3} occurs in 2 transactions (minimum 2) but is not reported"}},
      {"quadruple reported",
       std::string(kPairsAndTriples) + "0 1 2 3 (2)\n",
       {"line 11: too large: {0 1 2 3} has 4 items, above the maximum size 3"}},
      {"single reported",
       std::string("4 (2)\n") + kPairsAndTriples,
       {"line 1: too small: {4} has 1 item, below the minimum size 2"}},
      {"infrequent pair reported",
       std::string(kPairsAndTriples) + "0 4 (1)\n",
       {"line 11: infrequent: {0 4} reported with support 1, below the minimum 2"}},
      {"wrong support of a triple",
       "0 1 (4)\n0 2 (3)\n0 3 (3)\n1 2 (4)\n1 3 (4)\n2 3 (3)\n0 1 2 (3)\n0 1 3 (3)\n0 2 3 (3)\n"
       "1 2 3 (3)\n",
       {"line 9: wrong support: {0 2 3} reported 3, counted 2"}},
      {"a pair of infrequent items with a wrong support",
       std::string(kPairsAndTriples) + "5 6 (2)\n",
       {"line 11: wrong support: {5 6} reported 2, counted 0, below the minimum 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckReport report = checkHand(c.text);
    EXPECT_FALSE(report.pass);
    EXPECT_EQ(report.shown, c.problems) << shown(report);
  }
}

TEST(VerifySizes, ClosedAndMaximalAreJudgedAmongAllFrequentItemsets) {
  // Closed at support 2: {0} {1} {2} {4} {0 1} {1 2} {1 3} {0 1 2} {0 1 3}
  // {1 2 3} {0 1 2 3}; maximal: {4} {0 1 2 3}.
  EXPECT_TRUE(
      checkHand("0 1 (4)\n1 2 (4)\n1 3 (4)\n0 1 2 (3)\n0 1 3 (3)\n1 2 3 (3)\n", Target::closed)
          .pass);
  // {0 1 2} is not maximal although its frequent superset is above the maximum.
  EXPECT_TRUE(checkHand("", Target::maximal).pass);
  CheckReport report = checkHand("0 1 2 (3)\n", Target::maximal);
  EXPECT_EQ(report.shown, std::vector<std::string>{"line 1: not maximal: {0 1 2} (support 3) has "
                                                   "the frequent superset {0 1 2 3} (support 2)"});
  report = checkHand("4 (2)\n", Target::maximal, {1, 3});
  EXPECT_TRUE(report.pass) << shown(report);
  report = checkHand("", Target::maximal, {1, 3});
  EXPECT_EQ(report.shown,
            std::vector<std::string>{"missing: maximal {4} (support 2) is not reported"});
  // A closed triple reached from a closed pair that lies below the minimum
  // size of 3: found through the pair all the same.
  report = checkHand("0 1 2 (3)\n1 2 3 (3)\n0 1 2 3 (2)\n", Target::closed, {3, 0});
  EXPECT_EQ(report.shown,
            std::vector<std::string>{"missing: closed {0 1 3} (support 3) is not reported"});
  report = checkHand("0 1 2 (3)\n0 1 3 (3)\n1 2 3 (3)\n", Target::closed, {3, 3});
  EXPECT_TRUE(report.pass) << shown(report);
}

std::vector<Sizes> sizeCases() { return {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {3, 0}, {2, 2}, {4, 4}}; }

struct RandomCase {
  unsigned seed;
  double density;
  std::int64_t minSupport;
};

std::vector<RandomCase> randomCases() {
  std::vector<RandomCase> cases;
  unsigned seed = 500;
  for (const double density : {0.3, 0.6, 0.9}) {
    for (const std::int64_t minSupport : {2, 6}) cases.push_back({seed++, density, minSupport});
  }
  return cases;
}

std::string traceOf(const RandomCase& c) {
  return "seed " + std::to_string(c.seed) + ", minimum " + std::to_string(c.minSupport);
}

// Every itemset of the range dropped is named as missing; every frequent
// itemset outside the range added is named as too small or too large and
// nothing else; a support off by one is named.
TEST(VerifySizesRandom, CorrectResultsPassAndEverySingleFaultIsNamed) {
  for (const RandomCase& c : randomCases()) {
    const TransactionList data = randomData(c.seed, 30, 8, c.density);
    const std::vector<ReportedItemset> every = toReported(bruteForce(data, c.minSupport));
    for (const Target target : {Target::all, Target::closed, Target::maximal}) {
      for (const Sizes sizes : sizeCases()) {
        SCOPED_TRACE(traceOf(c) + ", " + traceOf(target, sizes));
        const std::vector<ReportedItemset> correct = expected(data, c.minSupport, target, sizes);
        CheckReport report = checkSized(data, c.minSupport, correct, target, sizes);
        ASSERT_TRUE(report.pass) << shown(report);
        const std::string missing = target == Target::all      ? "missing: "
                                    : target == Target::closed ? "missing: closed "
                                                               : "missing: maximal ";
        for (std::size_t i = 0; i < correct.size(); i += kFaultStep) {
          std::vector<ReportedItemset> reported = correct;
          reported.erase(reported.begin() + static_cast<std::ptrdiff_t>(i));
          report = checkSized(data, c.minSupport, reported, target, sizes);
          ASSERT_TRUE(names(report, missing + showItemset(correct[i].items)))
              << "dropped " << showItemset(correct[i].items) << "\n"
              << shown(report);
          reported = correct;
          reported[i].support += 1;
          report = checkSized(data, c.minSupport, reported, target, sizes);
          ASSERT_TRUE(names(report, "wrong support: " + showItemset(correct[i].items)))
              << shown(report);
        }
        std::size_t added = 0;
        for (const ReportedItemset& extra : every) {
          if (within(extra.items.size(), sizes) || ++added > 6) continue;
          std::vector<ReportedItemset> reported = correct;
          reported.push_back(extra);
          report = checkSized(data, c.minSupport, reported, target, sizes);
          ASSERT_EQ(report.problems, 1) << shown(report);
          ASSERT_TRUE(names(
              report,
              (static_cast<int>(extra.items.size()) < sizes.min ? "too small: " : "too large: ") +
                  showItemset(extra.items)))
              << shown(report);
        }
      }
    }
  }
}

// Two processes, each checking its share and adding every count array
// through a barrier: the checker's own enumeration (a minimum size above 1)
// and the closed itemsets below the minimum size must make the same calls
// in both.
TEST(VerifySizesCountSum, SharesCheckedTogetherGiveTheWholeDatasVerdict) {
  for (const RandomCase& c : randomCases()) {
    const TransactionList whole = randomData(c.seed, 30, 8, c.density);
    Rows rows[2];
    for (int t = 0; t < whole.numTransactions(); ++t) {
      const std::span<const int> row = whole.transaction(t);
      rows[t % 3 == 0 ? 0 : 1].emplace_back(row.begin(), row.end());
    }
    const TransactionList shares[2] = {TransactionList::fromRows(rows[0], whole.numItems),
                                       TransactionList::fromRows(rows[1], whole.numItems)};
    for (const Target target : {Target::all, Target::closed, Target::maximal}) {
      for (const Sizes sizes : {Sizes{2, 3}, Sizes{3, 0}}) {
        SCOPED_TRACE(traceOf(c) + ", " + traceOf(target, sizes));
        std::vector<ReportedItemset> reported = expected(whole, c.minSupport, target, sizes);
        for (const bool drop : {false, true}) {
          if (drop && reported.empty()) continue;
          const ReportedItemset dropped = drop ? reported.back() : ReportedItemset{};
          if (drop) reported.pop_back();
          PairedSum sum;
          CheckReport reports[2];
          std::thread second([&] {
            const CountSum party = sum.party(1);
            reports[1] = checkSized(shares[1], c.minSupport, reported, target, sizes, &party);
            sum.finish(1);
          });
          const CountSum party = sum.party(0);
          reports[0] = checkSized(shares[0], c.minSupport, reported, target, sizes, &party);
          sum.finish(0);
          second.join();
          EXPECT_FALSE(sum.outOfStep());
          EXPECT_EQ(formatCheckReport(reports[0]), formatCheckReport(reports[1]));
          EXPECT_EQ(reports[0].pass, !drop) << shown(reports[0]);
          if (drop) {
            EXPECT_TRUE(names(reports[0], showItemset(dropped.items))) << shown(reports[0]);
          }
        }
      }
    }
  }
}

}  // namespace
