// Tests of the dense designs' parts: the Apriori join and prune on a sorted
// level, the survivors' filter, and the row kernels over every range of rows,
// items and candidates the designs hand out (a chunk may cut a prefix group).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "data/dense_matrix.h"
#include "mining/designs/candidates.h"
#include "mining/designs/dense_counting.h"

namespace {

using Items = std::vector<int>;

// The size is taken from the first itemset, so all must have the same length, and they must come
// sorted, as the join expects. An empty list gives size 1. The support of 1 is a filler: the join
// tests compare items and groups alone.
FrequentLevel levelOf(const std::vector<Items>& itemsets) {
  FrequentLevel level;
  level.size = itemsets.empty() ? 1 : static_cast<int>(itemsets[0].size());
  for (const Items& items : itemsets) level.add(items, 1);
  return level;
}

// Copies each candidate's span into a vector, so that a whole result can be compared, order
// included, with one ==.
std::vector<Items> itemsetsOf(const LevelCandidates& candidates) {
  std::vector<Items> out;
  for (std::size_t c = 0; c < candidates.count(); ++c) {
    const std::span<const int> items = candidates.itemset(c);
    out.emplace_back(items.begin(), items.end());
  }
  return out;
}

struct JoinCase {
  const char* name;
  std::vector<Items> level;
  std::vector<Items> expected;
  // One entry per candidate, not per group: the index just past the last candidate sharing all its
  // items but the last. For {0,2}, {0,5}, {2,5} it is 2, 2, 3, as the first two share the prefix
  // 0.
  std::vector<std::size_t> groupEnd;
};

// To trace the first pruned case: {0,1} and {0,3} join to {0,1,3}, which is dropped because {1,3}
// is not in the level, while {0,2,3} stays because {2,3} is. Both survivors are then alone in
// their groups, which end at 1 and 2.
const JoinCase kJoinCases[] = {
    {"level 1: every pair, one group per first item",
     {{0}, {2}, {5}},
     {{0, 2}, {0, 5}, {2, 5}},
     {2, 2, 3}},
    {"first items differ: no candidate", {{0, 1}, {1, 2}}, {}, {}},
    {"one shared prefix: every pair in order",
     {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}},
     {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}},
     {2, 2, 3, 4}},
    {"a join with an infrequent subset is pruned",
     {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}},
     {{0, 1, 2}, {0, 2, 3}},
     {1, 2}},
    {"the groups after a pruned one keep their place",
     {{0, 1}, {0, 2}, {1, 2}, {1, 4}, {2, 3}},
     {{0, 1, 2}},
     {1}},
    {"level 3 into 4, every subset present",
     {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}},
     {{0, 1, 2, 3}},
     {1}},
    {"level 3 into 4, the subset without the first item missing",
     {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}},
     {},
     {}},
    {"level 3 into 4, a middle subset missing", {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}}, {}, {}},
    {"an empty level", {}, {}, {}},
    {"one itemset", {{4, 7}}, {}, {}},
};

TEST(JoinAndPrune, Table) {
  for (const JoinCase& c : kJoinCases) {
    SCOPED_TRACE(c.name);
    const FrequentLevel level = levelOf(c.level);
    const LevelCandidates candidates = joinAndPrune(level);
    // Holds for the empty level too: levelOf gives it size 1, so the empty result must have size
    // 2.
    EXPECT_EQ(candidates.size, level.size + 1);
    EXPECT_EQ(itemsetsOf(candidates), c.expected);
    EXPECT_EQ(candidates.groupEnd, c.groupEnd);
  }
}

// On a random level closed under subsets, the pruned join is exactly the
// set of itemsets one larger whose every subset is in the level.
TEST(JoinAndPrune, MatchesTheDefinitionOnRandomLevels) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    // Between 4 and 8 items, few enough to try every triple below.
    const int numItems = 4 + round % 5;
    std::bernoulli_distribution keep(0.6);
    std::vector<Items> pairs;
    for (int a = 0; a < numItems; ++a) {
      for (int b = a + 1; b < numItems; ++b) {
        if (keep(rng)) pairs.push_back({a, b});
      }
    }
    const FrequentLevel level = levelOf(pairs);
    std::vector<Items> expected;
    // Binary search is valid because the loops above add the pairs in lexicographic order.
    auto has = [&](Items items) { return std::binary_search(pairs.begin(), pairs.end(), items); };
    for (int a = 0; a < numItems; ++a) {
      for (int b = a + 1; b < numItems; ++b) {
        for (int c = b + 1; c < numItems; ++c) {
          // The triples also arise in lexicographic order, the order the join must deliver, so
          // neither side is sorted before the comparison.
          if (has({a, b}) && has({a, c}) && has({b, c})) expected.push_back({a, b, c});
        }
      }
    }
    EXPECT_EQ(itemsetsOf(joinAndPrune(level)), expected) << "round " << round;
  }
}

// The candidates are {0,1}, {0,2} and {1,2} with counts 3, 1 and 2. At support 2 the middle one
// goes, and the count equal to the support stays. A support of 4 is above every count and leaves
// an empty level.
TEST(KeepFrequent, KeepsCountsAtOrAboveTheSupportInOrder) {
  const LevelCandidates candidates = joinAndPrune(levelOf({{0}, {1}, {2}}));
  const std::vector<std::int64_t> counts{3, 1, 2};
  const FrequentLevel kept = keepFrequent(candidates, counts, 2);
  EXPECT_EQ(kept.size, 2);
  EXPECT_EQ(kept.items, (std::vector<int>{0, 1, 1, 2}));
  EXPECT_EQ(kept.supports, (std::vector<std::int64_t>{3, 2}));
  EXPECT_EQ(keepFrequent(candidates, counts, 4).count(), 0u);
}

// ---------------------------------------------------------------------------
// The row kernels against a plain count, over ranges that cut rows, items
// and prefix groups anywhere.

TEST(RowKernels, AnyRangeCountsLikeAPlainScan) {
  std::mt19937 rng(11);
  std::bernoulli_distribution present(0.45);
  const int numRows = 53;
  const int numItems = 9;
  std::vector<Items> rows(numRows);
  for (Items& row : rows) {
    for (int item = 0; item < numItems; ++item) {
      if (present(rng)) row.push_back(item);
    }
  }
  const DenseMatrix matrix = DenseMatrix::fromList(TransactionList::fromRows(rows, numItems));
  // The reference count, taken from the rows as lists and not from the matrix. The row range is
  // half open, so equal ends give 0, and each row adds 1 just when it holds all the items.
  auto plainCount = [&](std::span<const int> items, int rowBegin, int rowEnd) {
    std::int64_t count = 0;
    for (int t = rowBegin; t < rowEnd; ++t) {
      const Items& row = rows[static_cast<std::size_t>(t)];
      count += std::all_of(items.begin(), items.end(), [&](int item) {
        return std::find(row.begin(), row.end(), item) != row.end();
      });
    }
    return count;
  };
  FrequentLevel all;  // every pair, then every triple: groups of every length
  all.size = 2;
  for (int a = 0; a < numItems; ++a) {
    for (int b = a + 1; b < numItems; ++b) all.add(Items{a, b}, 1);
  }
  const LevelCandidates pairs =
      joinAndPrune(levelOf({{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}}));
  const LevelCandidates triples = joinAndPrune(all);
  for (int rowBegin : {0, 1, 20}) {
    // An empty range, a single row, and everything up to the last row.
    for (int rowEnd : {rowBegin, rowBegin + 1, numRows}) {
      for (int itemBegin = 0; itemBegin <= numItems; itemBegin += 4) {
        // Starting from 5 instead of 0 shows that countItems adds to what is there and does not
        // overwrite it.
        std::vector<std::int64_t> counts(numItems, 5);
        countItems(matrix.rows(), rowBegin, rowEnd, itemBegin, numItems, counts.data());
        for (int i = itemBegin; i < numItems; ++i) {
          const int item = i;
          // The counts are indexed from itemBegin: with itemBegin 4, item 4 is in slot 0 and item
          // 8 in slot 4.
          EXPECT_EQ(counts[static_cast<std::size_t>(i - itemBegin)],
                    5 + plainCount(std::span<const int>(&item, 1), rowBegin, rowEnd));
        }
      }
      for (const LevelCandidates* candidates : {&pairs, &triples}) {
        // Among the pairs, item 0 leads candidates 0 to 7 and item 1 leads 8 to 14, so starting at
        // 3 or 10 enters a group in its middle. The window 3 to 16 also ends inside the group of
        // item 2, which begins at 15.
        for (std::size_t first : {std::size_t{0}, std::size_t{3}, std::size_t{10}}) {
          const std::size_t last = std::min(candidates->count(), first + 13);
          SCOPED_TRACE("rows " + std::to_string(rowBegin) + "-" + std::to_string(rowEnd) +
                       ", candidates " + std::to_string(first) + "-" + std::to_string(last));
          // Sized for the window alone: slot 0 belongs to candidate `first`, not to candidate 0.
          std::vector<std::int64_t> counts(last - first, 0);
          countCandidates(matrix.rows(), rowBegin, rowEnd, *candidates, first, last, counts.data());
          for (std::size_t c = first; c < last; ++c) {
            EXPECT_EQ(counts[c - first], plainCount(candidates->itemset(c), rowBegin, rowEnd));
          }
        }
      }
    }
  }
}

}  // namespace
