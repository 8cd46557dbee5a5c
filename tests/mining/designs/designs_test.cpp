// Tests of every registered design on 1, 2 and 3 threads: against the
// benchmark's serial miner and a brute-force oracle on seeded random sets,
// the edge cases of the level loop, and the registry itself. What the
// parameters ask (sizes, targets, threads, a stop) is in
// designs_params_test.cpp, the sums of several processes in
// designs_count_sum_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "containers/itemset_store.h"
#include "data/dense_matrix.h"
#include "mining/designs/design.h"
#include "mining/serial_miner.h"
#include "tests/mining/designs/design_test_support.h"
#include "tests/support/test_support.h"

using namespace apriori::containers;
using namespace apriori::data;
using namespace apriori::mining;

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
  // One region per candidate costs milliseconds under a sanitizer, and the
  // low supports here have tens of thousands of candidates: there, the
  // per-candidate design on several threads sees each shape once, at the
  // supports with few candidates (seconds instead of minutes per run).
  const bool light =
      test_support::kSanitized && GetParam().name == "per-candidate" && GetParam().threads > 1;
  for (int seed = 0; seed < (light ? 4 : 8); ++seed) {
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
    std::vector<std::int64_t> supports{1, 2, 5, shape.numRows / 4};
    if (light) supports.erase(supports.begin(), supports.begin() + 2);
    check(rows, shape.numItems, supports,
          "high-item seed " + std::to_string(seed) + ", " + std::to_string(shape.numRows) +
              " rows x " + std::to_string(shape.numItems) + " items");
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Designs, DesignOracle, testing::ValuesIn(allRuns(false)), runName);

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
                                               "count-distribution", "vertical", "eclat"}));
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
