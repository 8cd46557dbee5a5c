// What the parameters of a mining ask, on every registered design and 1 to
// 3 threads: size bounds (every design), closed and maximal itemsets (the
// designs that mine them) against the oracle's itemsets filtered by
// definition; larger data that the level-wise designs share out among
// threads; and a stop asked for while itemsets are delivered.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mining/designs/design.h"
#include "tests/mining/designs/design_test_support.h"
#include "tests/support/number_list.h"
#include "tools/generator/transaction_generator.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::tools;

namespace {

using namespace design_test;

// ---------------------------------------------------------------------------
// Size bounds (every design) and closed and maximal itemsets (the designs
// that mine them), against the oracle's itemsets filtered by definition.

struct Bounds {
  int minSize;
  int maxSize;
};
const Bounds kBounds[] = {{1, 0}, {2, 0}, {1, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 0}, {9, 0}};

// Random sets of several densities over up to 12 items, some past 64 rows,
// each with the oracle's itemsets at three supports (computed once).
struct BoundedSet {
  Rows rows;
  int numItems;
  std::vector<std::pair<std::int64_t, FrequentItemsets>> oracle;
};

const std::vector<BoundedSet>& boundedSets() {
  static const std::vector<BoundedSet> sets = [] {
    std::vector<BoundedSet> out;
    const double densities[] = {0.15, 0.35, 0.5};
    for (int seed = 0; seed < 6; ++seed) {
      std::mt19937 rng(static_cast<unsigned>(seed) + 3000u);
      BoundedSet set;
      set.numItems = 6 + seed;
      set.rows = randomRows(rng, 30 + 15 * seed, set.numItems, densities[seed % 3]);
      // A repeated block of rows, so that many itemsets share their support.
      for (int r = 0; r < 8; ++r) set.rows.push_back({1, 2, 3, set.numItems - 1});
      const std::int64_t top = largestItemCount(set.rows, set.numItems);
      for (std::int64_t support : {std::int64_t{2}, (top + 2) / 3, top})
        set.oracle.emplace_back(support, bruteForce(set.rows, support));
      out.push_back(std::move(set));
    }
    return out;
  }();
  return sets;
}

class DesignBounds : public testing::TestWithParam<DesignRun> {
 protected:
  void check(const std::vector<Target>& targets) {
    for (const BoundedSet& set : boundedSets()) {
      const TransactionList list = TransactionList::fromRows(set.rows, set.numItems);
      for (const auto& [support, all] : set.oracle) {
        for (const Bounds& bounds : kBounds) {
          for (Target target : targets) {
            MineParams params;
            params.minSupport = support;
            params.threads = GetParam().threads;
            params.minSize = bounds.minSize;
            params.maxSize = bounds.maxSize;
            params.target = target;
            SCOPED_TRACE(std::to_string(set.rows.size()) + " rows x " +
                         std::to_string(set.numItems) + " items, support " +
                         std::to_string(support) + ", sizes " + std::to_string(bounds.minSize) +
                         " to " + std::to_string(bounds.maxSize) + ", target " +
                         std::to_string(static_cast<int>(target)));
            const FrequentItemsets got = mineToResult(GetParam().design(), list, params);
            const FrequentItemsets expected = expectedFor(all, params);
            ASSERT_EQ(got, expected) << "got:\n" << show(got) << "expected:\n" << show(expected);
          }
        }
      }
    }
  }
};

TEST_P(DesignBounds, SizesOutsideTheBoundsAreNotDelivered) { check({Target::all}); }

INSTANTIATE_TEST_SUITE_P(Designs, DesignBounds, testing::ValuesIn(allRuns(false)), runName);

class DesignTargets : public DesignBounds {};

TEST_P(DesignTargets, ClosedAndMaximalItemsetsWithinTheBounds) {
  check({Target::closed, Target::maximal});
}

// A closed itemset whose immediate supersets all have a smaller support,
// beside one that is not closed, written out.
TEST_P(DesignTargets, TableOfClosedAndMaximal) {
  // {0 1} in 3 rows, {0 1 2} in 2; {0} also alone once; {3} alone twice.
  const Rows rows{{0, 1, 2}, {0, 1, 2}, {0, 1}, {0}, {3}, {3}};
  const TransactionList list = TransactionList::fromRows(rows, 4);
  MineParams params;
  params.minSupport = 2;
  params.threads = GetParam().threads;
  params.target = Target::closed;
  FrequentItemsets closed;
  closed.levels = {levelOf(1, {{{0}, 4}, {{3}, 2}}), levelOf(2, {{{0, 1}, 3}}),
                   levelOf(3, {{{0, 1, 2}, 2}})};
  EXPECT_EQ(mineToResult(GetParam().design(), list, params), closed);
  params.target = Target::maximal;
  FrequentItemsets maximal;
  maximal.levels = {levelOf(1, {{{3}, 2}}), levelOf(2, {}), levelOf(3, {{{0, 1, 2}, 2}})};
  EXPECT_EQ(mineToResult(GetParam().design(), list, params), maximal);
  // Written up to size 2: still judged among every frequent itemset, so the
  // pairs are not maximal ({0 1 2} is frequent) and only {3} is left.
  params.maxSize = 2;
  maximal.levels = {levelOf(1, {{{3}, 2}})};
  EXPECT_EQ(mineToResult(GetParam().design(), list, params), maximal);
  EXPECT_EQ(maximal, expectedFor(rows, params)) << "the table disagrees with the oracle";
  params.maxSize = 0;
  params.target = Target::closed;
  EXPECT_EQ(closed, expectedFor(rows, params)) << "the table disagrees with the oracle";
}

INSTANTIATE_TEST_SUITE_P(Designs, DesignTargets, testing::ValuesIn(targetRuns()), runName);

// ---------------------------------------------------------------------------
// Data large enough that the level-wise designs share their levels among
// threads (small levels stay on one): every thread count finds what one
// thread finds, and all the level-wise designs find the same.

struct LargerSet {
  const char* name;
  std::function<void(std::ostream&)> generate;
  std::int64_t minSupport;
  bool denseDesigns;  // small enough for the byte-matrix designs
};

const LargerSet kLargerSets[] = {
    {"dense 2,000 x 40", [](std::ostream& out) { generateDenseSpread(2000, 40, 0.9, 0.2, 5, out); },
     400, true},
    {"dense 30,000 x 40",
     [](std::ostream& out) { generateDenseSpread(30000, 40, 0.9, 0.2, 5, out); }, 6000, false},
    {"sparse 60,000 x 3,000", [](std::ostream& out) { generateZipf(60000, 3000, 8, 1.0, 6, out); },
     6, false},
};

// Counts per size and an order-free fingerprint of one mining.
std::pair<std::vector<std::uint64_t>, std::uint64_t> tally(const Design& design,
                                                           const TransactionList& list,
                                                           const MineParams& params) {
  CountingReceiver receiver;
  design.prepare(list, params.threads)->mine(params, receiver);
  return {receiver.countsBySize(), receiver.fingerprint()};
}

class DesignThreads : public testing::TestWithParam<DesignRun> {};

TEST_P(DesignThreads, LargerDataGiveTheSameItemsetsOnEveryThreadCount) {
  for (const LargerSet& set : kLargerSets) {
    const bool vertical = GetParam().name == "vertical";
    if (!vertical && !set.denseDesigns) continue;
    SCOPED_TRACE(set.name);
    std::stringstream text;
    set.generate(text);
    const test_support::NumberListLoad load = test_support::readNumberList(text, set.name);
    ASSERT_TRUE(load.list) << load.error;
    for (Target target : {Target::all, Target::closed}) {
      MineParams params;
      params.minSupport = set.minSupport;
      params.target = target;
      params.threads = 1;
      const auto one = tally(GetParam().design(), *load.list, params);
      ASSERT_GE(one.first.size(), 3u) << "too few levels to share out";
      // The vertical design counts from the rows or by intersection; the
      // dense designs from the byte matrix: the same itemsets either way.
      if (set.denseDesigns && vertical) {
        EXPECT_EQ(tally(*findDesign("count-distribution"), *load.list, params), one);
      }
      params.threads = GetParam().threads;
      EXPECT_EQ(tally(GetParam().design(), *load.list, params), one)
          << GetParam().threads << " threads, target " << static_cast<int>(target);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Designs, DesignThreads, testing::ValuesIn(targetRuns()), runName);

// ---------------------------------------------------------------------------
// A stop asked for while itemsets are delivered (an output that can no
// longer be written, Ctrl-C): the design returns early with every part
// closed, and whatever it delivered is right.

class DesignStop : public testing::TestWithParam<DesignRun> {};

TEST_P(DesignStop, ReturnsEarlyWithEveryPartClosedAndOnlyRightItemsets) {
  // 40 dense rows over 18 items and a run of identical rows: tens of
  // thousands of itemsets over many levels.
  std::mt19937 rng(77);
  Rows rows = randomRows(rng, 40, 18, 0.6);
  for (int r = 0; r < 6; ++r) rows.push_back({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
  const TransactionList list = TransactionList::fromRows(rows, 18);
  MineParams params;
  params.minSupport = 6;
  params.threads = GetParam().threads;
  const FrequentItemsets full = mineToResult(GetParam().design(), list, params);
  std::map<std::vector<int>, std::int64_t> truth;
  for (const FrequentLevel& level : full.levels) {
    for (std::size_t i = 0; i < level.count(); ++i) {
      const std::span<const int> items = level.itemset(i);
      truth.emplace(std::vector<int>(items.begin(), items.end()), level.supports[i]);
    }
  }
  ASSERT_GT(truth.size(), 30000u);
  for (std::size_t limit : {std::size_t{1}, std::size_t{100}, truth.size() / 2}) {
    SCOPED_TRACE("stop after " + std::to_string(limit) + " itemsets");
    StoppingReceiver receiver(limit);
    GetParam().design().prepare(list, params.threads)->mine(params, receiver);
    EXPECT_TRUE(receiver.allClosed());
    EXPECT_TRUE(receiver.stopRequested());
    // A level goes on to the next check, every 4,096 itemsets a part.
    EXPECT_LE(receiver.count(), limit + 4096 * static_cast<std::size_t>(params.threads));
    const auto received = receiver.received();
    EXPECT_EQ(received.size(), receiver.count()) << "an itemset delivered twice";
    for (const auto& [items, support] : received) {
      const auto it = truth.find(items);
      ASSERT_NE(it, truth.end()) << showItemset(items) << " is not frequent";
      EXPECT_EQ(it->second, support) << showItemset(items);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Designs, DesignStop, testing::ValuesIn(allRuns(false)), runName);

}  // namespace
