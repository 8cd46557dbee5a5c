// The explosion estimate: its counts of itemsets and rules against direct
// enumeration, its bound against real minings and rule generations (it must
// never claim more than there is), and when the run as asked warns at all.
#include "pipeline/explosion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "mining/collect.h"
#include "mining/designs/design.h"
#include "mining/rules/frequent_source.h"
#include "mining/rules/rule_generator.h"
#include "mining/rules/rule_threshold.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::pipeline;

namespace {

// Line t holds the items 0 to t.
TransactionList staircase(int lines) {
  std::vector<std::vector<int>> rows;
  for (int t = 0; t < lines; ++t) {
    rows.emplace_back();
    for (int item = 0; item <= t; ++item) rows.back().push_back(item);
  }
  return TransactionList::fromRows(rows);
}

// ---- the counts, against enumeration ----

std::uint64_t binomial(int n, int k) {
  std::uint64_t c = 1;
  for (int i = 1; i <= k; ++i) c = c * static_cast<std::uint64_t>(n - k + i) / i;
  return c;
}

TEST(Log2Itemsets, IsTheSumOfBinomialsUpToTheMaximumSize) {
  // The staircase of 2000 lines at support 1 with --max-size 2 --count: 2,001,000.
  EXPECT_NEAR(log2Itemsets(2000, 2), std::log2(2001000.0), 1e-9);
  for (int n = 1; n <= 30; ++n) {
    for (int m = 1; m <= n + 2; ++m) {
      std::uint64_t sum = 0;
      for (int k = 1; k <= std::min(n, m); ++k) sum += binomial(n, k);
      const double expected = m >= n ? n : std::log2(static_cast<double>(sum));
      EXPECT_NEAR(log2Itemsets(n, m), expected, 1e-9) << n << " items, at most " << m;
    }
    EXPECT_EQ(log2Itemsets(n, 0), n);
  }
}

// The rules of confidence 1 among item 0 and p items that every one of its
// rows holds: itemsets Z with 0, antecedents with 0, counted one by one.
std::uint64_t certainRulesByHand(int p, int maxSize, bool single) {
  std::uint64_t rules = 0;
  for (std::uint32_t q = 1; q < (1u << p); ++q) {
    const int size = std::popcount(q) + 1;
    if (maxSize > 0 && size > maxSize) continue;
    // Antecedent {0} + a proper subset of q; the consequent is the rest.
    for (std::uint32_t sub = q;; sub = (sub - 1) & q) {
      if (sub != q && (!single || std::popcount(q & ~sub) == 1)) ++rules;
      if (sub == 0) break;
    }
  }
  return rules;
}

TEST(Log2CertainRules, CountsEverySplitThatKeepsTheItemOnTheLeft) {
  for (int p = 1; p <= 12; ++p) {
    for (int m = 0; m <= p + 2; ++m) {
      if (m == 1) continue;  // no rule from one item
      for (const bool single : {false, true}) {
        const std::uint64_t rules = certainRulesByHand(p, m, single);
        SCOPED_TRACE(std::to_string(p) + " others, at most " + std::to_string(m) +
                     (single ? ", one on the right" : ""));
        ASSERT_GT(rules, 0u);
        EXPECT_NEAR(log2CertainRules(p, m, single), std::log2(static_cast<double>(rules)), 1e-9);
      }
    }
  }
  EXPECT_NEAR(log2CertainRules(20, 0, false), std::log2(std::pow(3.0, 20) - std::pow(2.0, 20)),
              1e-9);
}

// ---- the bound, against what really is ----

TEST(OutputLowerBound, FindsTheItemOfTheLongestRowOfTheStaircase) {
  const OutputBound bound = outputLowerBound(staircase(40), 1);
  EXPECT_EQ(bound.log2, 40);
  EXPECT_EQ(bound.item, 39);
  // At support 2 the longest row no longer counts: 39 items in two rows.
  EXPECT_EQ(outputLowerBound(staircase(40), 2).log2, 39);
  // Rows shorter than minItems are not looked at (nothing is shown then).
  EXPECT_LT(outputLowerBound(staircase(20), 1).log2, 20);
  EXPECT_EQ(outputLowerBound(staircase(20), 1, 1'000'000, 10).log2, 20);
}

// On small random data (some rows repeated and grown, so that perfect
// extensions exist) the bound never claims more itemsets than a real mining
// finds, nor more rules of confidence 1 than the real generator draws.
TEST(OutputLowerBound, NeverClaimsMoreThanARealMiningFinds) {
  std::mt19937 random(17);
  const Design& eclat = *findDesign("eclat");
  for (int round = 0; round < 40; ++round) {
    std::vector<std::vector<int>> rows;
    const int items = 6 + static_cast<int>(random() % 8);
    const int lines = 3 + static_cast<int>(random() % 10);
    for (int t = 0; t < lines; ++t) {
      rows.emplace_back();
      for (int item = 0; item < items; ++item) {
        if (random() % 3 != 0) rows.back().push_back(item);
      }
    }
    const TransactionList data = TransactionList::fromRows(rows);
    for (const std::int64_t support : {1, 2, 3}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", support " + std::to_string(support));
      const OutputBound bound = outputLowerBound(data, support, 1'000'000, 1);
      if (bound.item < 0) continue;
      MineParams params;
      params.minSupport = support;
      CollectingReceiver found;
      eclat.prepare(data, 1)->mine(params, found);
      std::uint64_t itemsets = 0;
      for (std::uint64_t count : found.countsBySize()) itemsets += count;
      // At least 2^log2 - 1 of them.
      EXPECT_GE(itemsets + 1, std::uint64_t{1} << bound.log2);
      RunShape shape;
      shape.rules = true;
      const RunEstimate estimate = estimateRun(bound, shape);
      const FrequentItemsetsSource source(found.result());
      RuleOptions options;
      std::string error;
      options.minConfidence = *parseConfidence("1", error);
      std::uint64_t rules = 0;
      generateRules(source, data.numTransactions(), options, [&](const Rule&) { ++rules; });
      if (estimate.rules) {
        EXPECT_GE(std::log2(static_cast<double>(rules)) + 1e-9, estimate.log2) << rules;
      }
    }
  }
}

// ---- when the run as asked warns ----

struct WarningCase {
  const char* name;
  int lines;  // of the staircase, at support 1
  RunShape shape;
  const char* says;  // a part of the warning, or "" for none
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

RunShape shapeOf(Target target, int maxSize, const char* design) {
  RunShape shape;
  shape.target = target;
  shape.maxSize = maxSize;
  shape.design = design;
  shape.judgesAmongAll = std::string(design) != "eclat";
  return shape;
}

RunShape rulesShape(bool single, bool liftAboveOne, bool cap, int maxSize = 0) {
  RunShape shape = shapeOf(Target::all, maxSize, "eclat");
  shape.rules = true;
  shape.singleConsequent = single;
  shape.liftAboveOne = liftAboveOne;
  shape.ruleCap = cap;
  return shape;
}

class ExplosionWarning : public testing::TestWithParam<WarningCase> {};

TEST_P(ExplosionWarning, OnlyWhenTheRunAsAskedExplodes) {
  const WarningCase& c = GetParam();
  const TransactionList data = staircase(c.lines);
  const OutputBound bound = outputLowerBound(data, 1, 1'000'000, explodingItems(c.shape));
  const std::string warning =
      explosionWarning(bound, c.shape, ItemLabels::identity(data.numItems), 1);
  if (std::string(c.says).empty()) {
    EXPECT_EQ(warning, "");
  } else {
    EXPECT_NE(warning.find(c.says), std::string::npos) << warning;
    EXPECT_EQ(warning.rfind("warning: at support 1 ", 0), 0u) << warning;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Staircase, ExplosionWarning,
    testing::Values(
        // The first three used to warn of at least 2^2000 itemsets; they
        // write 1 itemset, 2000 itemsets and 2,001,000 in under a second.
        WarningCase{"MaximalByEclat", 2000, shapeOf(Target::maximal, 0, "eclat"), ""},
        WarningCase{"ClosedByEclat", 2000, shapeOf(Target::closed, 0, "eclat"), ""},
        WarningCase{"AllOfAtMostTwoItems", 2000, shapeOf(Target::all, 2, "eclat"), ""},
        WarningCase{"All", 2000, shapeOf(Target::all, 0, "eclat"),
                    "the result holds at least 2^2000 (about 10^602) itemsets: item 1999"},
        WarningCase{"AllOfAtMostFiveItems", 2000, shapeOf(Target::all, 5, "eclat"),
                    "the result holds at least 2^47 (about 10^14) itemsets of at most 5 items"},
        WarningCase{"ClosedByALevelWiseDesign", 2000, shapeOf(Target::closed, 0, "per-level"),
                    "design per-level counts at least 2^2000"},
        WarningCase{"MaximalOfAtMostThreeItemsByALevelWiseDesign", 2000,
                    shapeOf(Target::maximal, 3, "vertical"),
                    "design vertical counts at least 2^39 (about 10^11) frequent itemsets of at "
                    "most 4 items to find the maximal ones"},
        WarningCase{"MaximalOfAtMostTwoItemsByALevelWiseDesign", 2000,
                    shapeOf(Target::maximal, 2, "vertical"), ""},
        // 25 items: 2^25 itemsets (no warning), but 3^24 - 2^24 rules.
        WarningCase{"RulesOf25Items", 25, rulesShape(false, false, false),
                    "the rules number at least 2^38 (about 10^11): item 24"},
        WarningCase{"RulesOfAtMostFourItems", 25, rulesShape(false, false, false, 4), ""},
        WarningCase{"RulesWithOneItemOnTheRight", 25, rulesShape(true, false, false), ""},
        WarningCase{"RulesWithALiftAboveOne", 25, rulesShape(false, true, false), ""},
        WarningCase{"RulesCappedByMaxRules", 25, rulesShape(false, false, true), ""},
        WarningCase{"ItemsetsOf25Items", 25, shapeOf(Target::all, 0, "eclat"), ""}),
    [](const testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

// The plain case keeps its words, byte for byte.
TEST(ExplosionWarningText, AllItemsetsOfOneWideRow) {
  std::vector<int> row;
  for (int item = 0; item < 40; ++item) row.push_back(item);
  const TransactionList data = TransactionList::fromRows({row});
  const RunShape shape = shapeOf(Target::all, 0, "eclat");
  const OutputBound bound = outputLowerBound(data, 1);
  // Any of the 40 items shows it.
  ASSERT_GE(bound.item, 0);
  EXPECT_EQ(explosionWarning(bound, shape, ItemLabels::identity(40), 1),
            "warning: at support 1 the result holds at least 2^40 (about 10^12) itemsets: item " +
                std::to_string(bound.item) +
                " occurs only in transactions that all hold the same 39 other items, and every "
                "combination of them is frequent. This run cannot end in any useful time; raise "
                "the support or limit --max-size. Ctrl-C stops it.");
}

}  // namespace
