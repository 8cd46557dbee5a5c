// Tests of every registered design on 1, 2 and 3 threads: against the
// benchmark's serial miner and a brute-force oracle on seeded random sets,
// the edge cases of the level loop, the CountSum of the designs that mine a
// share of the rows, and the registry itself. A design that is not built yet
// is skipped with a message, so it is covered as soon as it lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "containers/itemset_store.h"
#include "data/dense_matrix.h"
#include "mining/designs/design.h"
#include "mining/serial_miner.h"
#include "tests/mining/design_test_support.h"
#include "tools/generator/transaction_generator.h"

namespace {

using namespace design_test;

// The itemsets of the benchmark's serial miner, level by level, flat.
std::vector<std::vector<int>> serialItemsets(const TransactionList& list, std::int64_t minSupport) {
  const DenseMatrix matrix = DenseMatrix::fromList(list);
  ItemsetStore store;
  const int support = static_cast<int>(std::clamp<std::int64_t>(minSupport, 1, 1 << 30));
  mineSerial(matrix.rows(), matrix.dims(), support, store);
  std::vector<std::vector<int>> levels;
  ItemsetList level;
  for (int k = 1; k < store.bucketCount(); ++k) {
    store.getLevel(level, k);
    std::vector<int>& flat = levels.emplace_back();
    for (int i = 0; i < level.size(); ++i) {
      for (int j = 0; j < k; ++j) flat.push_back(level.at(i).at(j));
    }
  }
  return levels;
}

std::vector<std::vector<int>> itemsetsOf(const FrequentItemsets& result) {
  std::vector<std::vector<int>> levels;
  for (const FrequentLevel& level : result.levels) levels.push_back(level.items);
  return levels;
}

// ---------------------------------------------------------------------------
// Seeded random sets against the oracle and the serial miner.

Rows randomRows(std::mt19937& rng, int numRows, int numItems, double density) {
  std::bernoulli_distribution present(density);
  Rows rows(static_cast<std::size_t>(numRows));
  for (std::vector<int>& row : rows) {
    for (int item = 0; item < numItems; ++item) {
      if (present(rng)) row.push_back(item);
    }
  }
  return rows;
}

std::int64_t largestItemCount(const Rows& rows, int numItems) {
  std::vector<std::int64_t> counts(static_cast<std::size_t>(numItems) + 1, 0);
  for (const std::vector<int>& row : rows) {
    for (int item : row) ++counts[static_cast<std::size_t>(item)];
  }
  return *std::max_element(counts.begin(), counts.end());
}

FrequentLevel levelOf(int size, std::vector<std::pair<std::vector<int>, std::int64_t>> itemsets) {
  FrequentLevel level;
  level.size = size;
  for (const auto& [items, support] : itemsets) level.add(items, support);
  return level;
}

class DesignOracle : public testing::TestWithParam<DesignRun> {
 protected:
  // Every support of `supports` on one set: the oracle's itemsets and full
  // supports, and the serial miner's itemsets in its order.
  void check(const Rows& rows, int numItems, const std::vector<std::int64_t>& supports,
             const std::string& label) {
    const TransactionList list = TransactionList::fromRows(rows, numItems);
    for (std::int64_t support : supports) {
      SCOPED_TRACE(label + ", minSupport " + std::to_string(support));
      const FrequentItemsets result = mine(GetParam().design(), list, support, GetParam().threads);
      const FrequentItemsets expected = bruteForce(rows, support);
      EXPECT_EQ(result, expected) << "got:\n" << show(result) << "expected:\n" << show(expected);
      EXPECT_EQ(itemsetsOf(result), serialItemsets(list, support));
    }
  }
};

TEST_P(DesignOracle, SmallRandomSetsOfEveryDensity) {
  const double densities[] = {0.05, 0.2, 0.4, 0.6, 0.85};
  for (int seed = 0; seed < 60; ++seed) {
    std::mt19937 rng(static_cast<unsigned>(seed) * 7919u + 17u);
    const int numItems = 1 + seed % 12;
    const int numRows = std::uniform_int_distribution<int>(0, 40)(rng);
    const Rows rows = randomRows(rng, numRows, numItems, densities[seed % 5]);
    const std::int64_t top = largestItemCount(rows, numItems);
    check(rows, numItems, {-1, 0, 1, 2, (top + 1) / 2, top, top + 1, numRows + 1},
          "seed " + std::to_string(seed) + ", " + std::to_string(numRows) + " rows x " +
              std::to_string(numItems) + " items");
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

// Many items, short rows and a few planted patterns, so that deep levels
// come from few items among many infrequent ones.
TEST_P(DesignOracle, WideSparseSetsWithPlantedPatterns) {
  for (int seed = 0; seed < 8; ++seed) {
    std::mt19937 rng(static_cast<unsigned>(seed) + 1000u);
    const int numItems = 20 + 5 * seed;
    const int numRows = 40 + 10 * seed;
    Rows rows = randomRows(rng, numRows, numItems, 3.0 / numItems);
    std::uniform_int_distribution<int> anyItem(0, numItems - 1);
    const std::vector<int> pattern{anyItem(rng), anyItem(rng), anyItem(rng), anyItem(rng),
                                   anyItem(rng)};
    for (std::size_t r = 0; r < rows.size(); r += 3) {
      rows[r].insert(rows[r].end(), pattern.begin(), pattern.begin() + 2 + seed % 4);
    }
    check(rows, numItems, {1, 2, 3, numRows / 4}, "wide seed " + std::to_string(seed));
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

// Items past the first two 64-bit words (above 64 and 128), more than 130
// rows, so that the blocks of rows the designs hand out start within a word
// of 64 rows, and patterns whose last items are the high ones: kernels that
// miscount a high item, a row past 128 or a block's first row show here.
TEST_P(DesignOracle, ItemsPastTwoWordsAndRowsPastTwoWords) {
  struct Shape {
    int numItems;
    int numRows;
  };
  const Shape shapes[] = {{70, 131}, {140, 150}, {200, 203}, {131, 257}};
  for (int seed = 0; seed < 8; ++seed) {
    const Shape shape = shapes[seed % 4];
    std::mt19937 rng(static_cast<unsigned>(seed) + 2000u);
    Rows rows = randomRows(rng, shape.numRows, shape.numItems, 2.5 / shape.numItems);
    // A pattern of a low item and items above 64 and 128 (when there are
    // any), in about 40% of the rows, the first row always among them.
    std::vector<int> pattern{seed % 5, 65 + seed, shape.numItems - 1 - seed % 3};
    if (shape.numItems > 129) pattern.push_back(129 + seed % 2);
    std::sort(pattern.begin(), pattern.end());
    std::bernoulli_distribution holds(0.4);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (r == 0 || holds(rng)) rows[r].insert(rows[r].end(), pattern.begin(), pattern.end());
    }
    check(rows, shape.numItems, {1, 2, 5, shape.numRows / 4},
          "high-item seed " + std::to_string(seed) + ", " + std::to_string(shape.numRows) +
              " rows x " + std::to_string(shape.numItems) + " items");
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Designs, DesignOracle, testing::ValuesIn(allRuns(false)), runName);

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
  // Searched up to size 2: the pairs have no superset searched.
  params.maxSize = 2;
  maximal.levels = {levelOf(1, {{{3}, 2}}), levelOf(2, {{{0, 1}, 3}, {{0, 2}, 2}, {{1, 2}, 2}})};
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
    const TransactionListLoad load = readTransactionList(text, set.name);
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

// ---------------------------------------------------------------------------
// Edge cases with the expected result written out.

struct EdgeCase {
  const char* name;
  Rows rows;
  int numItems;
  std::int64_t minSupport;
  FrequentItemsets expected;
};

const EdgeCase kEdgeCases[] = {
    {"no transactions", {}, 3, 1, {}},
    {"no items", {{}, {}}, 0, 1, {}},
    {"no items and no transactions", {}, 0, 1, {}},
    {"empty rows count for nothing",
     {{0, 1}, {}, {}, {0, 1}, {}},
     2,
     2,
     {{levelOf(1, {{{0}, 2}, {{1}, 2}}), levelOf(2, {{{0, 1}, 2}})}}},
    {"one item", {{0}, {0}, {}}, 1, 1, {{levelOf(1, {{{0}, 2}})}}},
    {"all rows identical",
     {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
     4,
     4,
     {{levelOf(1, {{{1}, 4}, {{2}, 4}, {{3}, 4}}),
       levelOf(2, {{{1, 2}, 4}, {{1, 3}, 4}, {{2, 3}, 4}}), levelOf(3, {{{1, 2, 3}, 4}})}}},
    {"a single itemset on the top level",
     {{0, 1, 2}, {0, 1, 2}, {3}},
     4,
     2,
     {{levelOf(1, {{{0}, 2}, {{1}, 2}, {{2}, 2}}),
       levelOf(2, {{{0, 1}, 2}, {{0, 2}, 2}, {{1, 2}, 2}}), levelOf(3, {{{0, 1, 2}, 2}})}}},
    {"support above the transaction count", {{0, 1}, {0, 1}}, 2, 3, {}},
    {"support 0 is taken as 1",
     {{0}, {0, 2}},
     3,
     0,
     {{levelOf(1, {{{0}, 2}, {{2}, 1}}), levelOf(2, {{{0, 2}, 1}})}}},
    {"a negative support is taken as 1", {{1}}, 2, -7, {{levelOf(1, {{{1}, 1}})}}},
    {"a join whose third subset is infrequent",
     {{0, 1}, {0, 1}, {0, 2}, {0, 2}, {1, 2}},
     3,
     2,
     {{levelOf(1, {{{0}, 4}, {{1}, 3}, {{2}, 3}}), levelOf(2, {{{0, 1}, 2}, {{0, 2}, 2}})}}},
};

class DesignEdgeCases : public testing::TestWithParam<DesignRun> {};

TEST_P(DesignEdgeCases, Table) {
  for (const EdgeCase& c : kEdgeCases) {
    SCOPED_TRACE(c.name);
    const TransactionList list = TransactionList::fromRows(c.rows, c.numItems);
    const FrequentItemsets result =
        mine(GetParam().design(), list, c.minSupport, GetParam().threads);
    EXPECT_EQ(result, c.expected) << show(result);
    EXPECT_EQ(result, bruteForce(c.rows, c.minSupport)) << "the table disagrees with the oracle";
  }
}

// More threads than rows, and thread counts below 1 taken as 1.
TEST_P(DesignEdgeCases, OddThreadCountsGiveTheSameResult) {
  const Rows rows{{0, 1, 2}, {0, 1, 2}, {0, 2}};
  const TransactionList list = TransactionList::fromRows(rows, 3);
  for (int threads : {8, 0, -2}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const FrequentItemsets result = mine(GetParam().design(), list, 2, threads);
    EXPECT_EQ(result, bruteForce(rows, 2)) << show(result);
  }
}

INSTANTIATE_TEST_SUITE_P(Designs, DesignEdgeCases, testing::ValuesIn(allRuns(false)), runName);

// ---------------------------------------------------------------------------
// The registry.

TEST(Registry, NamesAreUniqueAndEachIsFoundByName) {
  std::set<std::string_view> names;
  for (const Design& design : allDesigns()) {
    EXPECT_TRUE(names.insert(design.name).second) << "duplicate name " << design.name;
    EXPECT_FALSE(design.summary.empty()) << design.name;
    EXPECT_NE(design.prepare, nullptr) << design.name;
    EXPECT_EQ(findDesign(design.name), &design) << design.name;
  }
  EXPECT_EQ(names, (std::set<std::string_view>{"serial", "per-candidate", "per-level",
                                               "count-distribution", "vertical"}));
  EXPECT_EQ(allDesigns().front().name, "serial") << "the baseline comes first";
}

TEST(Registry, UnknownNamesAreNotFound) {
  for (const char* name : {"", "Serial", "per_level", "vertical ", "count"}) {
    EXPECT_EQ(findDesign(name), nullptr) << "'" << name << "'";
  }
}

TEST(Registry, TheLevelWiseDesignsMineClosedAndMaximalItemsets) {
  for (const char* name : {"per-level", "count-distribution", "vertical"}) {
    ASSERT_NE(findDesign(name), nullptr) << name;
    EXPECT_TRUE(findDesign(name)->targets) << name;
  }
  // The benchmark's own miners deliver every itemset.
  EXPECT_FALSE(findDesign("serial")->targets);
  EXPECT_FALSE(findDesign("per-candidate")->targets);
}

TEST(Registry, OnlyRowSharingDesignsAreDistributable) {
  for (const Design& design : allDesigns()) {
    const bool expected = design.name == "count-distribution" || design.name == "vertical";
    EXPECT_EQ(design.distributable, expected) << design.name;
  }
}

}  // namespace
