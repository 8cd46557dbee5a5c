// Tests of the level-wise designs' one candidate generator (the Apriori join
// and prune over prefix groups found through a hash), the index it uses, the
// survivors' filter, and the dense designs' row kernels over every range of
// rows, items and candidates the designs hand out (a chunk may cut the
// candidates of one parent).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "data/dense_matrix.h"
#include "mining/designs/candidates.h"
#include "mining/designs/dense_counting.h"

using namespace apriori::data;
using namespace apriori::mining;

namespace {

using Items = std::vector<int>;

FrequentLevel levelOf(const std::vector<Items>& itemsets) {
  FrequentLevel level;
  level.size = itemsets.empty() ? 1 : static_cast<int>(itemsets[0].size());
  for (const Items& items : itemsets) level.add(items, 1);
  return level;
}

std::vector<Items> itemsetsOf(const FrequentLevel& level, const LevelCandidates& candidates) {
  std::vector<Items> out;
  for (std::size_t c = 0; c < candidates.count(); ++c)
    out.push_back(candidateItems(level, candidates, c));
  return out;
}

// The candidates by the definition: every itemset one larger whose every
// subset of the level's size is in the level (the level closed under
// subsets is not assumed), in lexicographic order.
std::vector<Items> candidatesByDefinition(const std::vector<Items>& level) {
  const std::set<Items> members(level.begin(), level.end());
  std::set<Items> out;
  for (const Items& a : level) {
    for (const Items& b : level) {
      if (!std::equal(a.begin(), a.end() - 1, b.begin()) || a.back() >= b.back()) continue;
      Items joined = a;
      joined.push_back(b.back());
      bool all = true;
      for (std::size_t drop = 0; drop < joined.size() && all; ++drop) {
        Items subset;
        for (std::size_t i = 0; i < joined.size(); ++i) {
          if (i != drop) subset.push_back(joined[i]);
        }
        all = members.count(subset) > 0;
      }
      if (all) out.insert(joined);
    }
  }
  return {out.begin(), out.end()};
}

struct JoinCase {
  const char* name;
  std::vector<Items> level;
  std::vector<Items> expected;
  std::vector<std::uint32_t> parents;
  std::vector<std::size_t> parentBegin;
};

const JoinCase kJoinCases[] = {
    {"level 1: every pair, one group of all items",
     {{0}, {2}, {5}},
     {{0, 2}, {0, 5}, {2, 5}},
     {0, 1},
     {0, 2, 3}},
    {"first items differ: no candidate", {{0, 1}, {1, 2}}, {}, {}, {0}},
    {"one shared prefix: every pair in order",
     {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}},
     {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}},
     {0, 1, 3},
     {0, 2, 3, 4}},
    {"a join with an infrequent subset is pruned",
     {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}},
     {{0, 1, 2}, {0, 2, 3}},
     {0, 1},
     {0, 1, 2}},
    {"the groups after a pruned one keep their place",
     {{0, 1}, {0, 2}, {1, 2}, {1, 4}, {2, 3}},
     {{0, 1, 2}},
     {0},
     {0, 1}},
    {"level 3 into 4, every subset present",
     {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}},
     {{0, 1, 2, 3}},
     {0},
     {0, 1}},
    {"level 3 into 4, the subset without the first item missing",
     {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}},
     {},
     {},
     {0}},
    {"level 3 into 4, a middle subset missing", {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}}, {}, {}, {0}},
    {"a subset's group exists but lacks the last item",
     {{0, 1, 2}, {0, 1, 5}, {0, 2, 3}, {1, 2, 3}, {1, 2, 4}},
     {},
     {},
     {0}},
    {"an empty level", {}, {}, {}, {0}},
    {"one itemset", {{4, 7}}, {}, {}, {0}},
    {"items far apart and above 64 and 128",
     {{3, 70}, {3, 130}, {3, 200}, {70, 130}, {70, 200}, {130, 200}},
     {{3, 70, 130}, {3, 70, 200}, {3, 130, 200}, {70, 130, 200}},
     {0, 1, 3},
     {0, 2, 3, 4}},
};

TEST(JoinAndPrune, Table) {
  for (const JoinCase& c : kJoinCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(candidatesByDefinition(c.level), c.expected) << "the table disagrees with the model";
    const FrequentLevel level = levelOf(c.level);
    for (int threads : {1, 2, 3}) {
      const LevelCandidates candidates = joinAndPrune(level, threads);
      EXPECT_EQ(candidates.size, level.size + 1);
      EXPECT_EQ(itemsetsOf(level, candidates), c.expected) << threads << " threads";
      EXPECT_EQ(candidates.parents, c.parents) << threads << " threads";
      EXPECT_EQ(candidates.parentBegin, c.parentBegin) << threads << " threads";
      // The second parent is the member of the group with the last item.
      for (std::size_t cand = 0; cand < candidates.count(); ++cand) {
        const std::span<const int> partner = level.itemset(candidates.partner[cand]);
        EXPECT_EQ(partner.back(), candidates.last[cand]);
        const Items items = candidateItems(level, candidates, cand);
        EXPECT_TRUE(std::equal(partner.begin(), partner.end() - 1, items.begin()));
      }
    }
  }
}

// Random levels, not closed under subsets, of every size from 1 to 5 over
// few items (large groups) or many (small ones, many groups in the hash): the
// candidates are those of the definition, on 1 to 3 threads and with chunks
// of parents cut anywhere.
TEST(JoinAndPrune, MatchesTheDefinitionOnRandomLevels) {
  std::mt19937 rng(7);
  for (int round = 0; round < 120; ++round) {
    const int k = 1 + round % 5;
    const int numItems = round % 2 == 0 ? k + 4 : 40;
    std::bernoulli_distribution keep(round % 3 == 0 ? 0.9 : 0.5);
    // Every k-subset of the items, each kept at random (lexicographic).
    std::vector<Items> level;
    Items subset(static_cast<std::size_t>(k));
    std::function<void(int, int)> choose = [&](int from, int at) {
      if (at == k) {
        if (keep(rng)) level.push_back(subset);
        return;
      }
      for (int item = from; item < numItems && level.size() < 1500; ++item) {
        subset[static_cast<std::size_t>(at)] = item;
        choose(item + 1, at + 1);
      }
    };
    choose(0, 0);
    const std::vector<Items> expected = candidatesByDefinition(level);
    const FrequentLevel flat = levelOf(level);
    for (int threads : {1, 2, 3}) {
      EXPECT_EQ(itemsetsOf(flat, joinAndPrune(flat, threads)), expected)
          << "round " << round << ", k " << k << ", " << threads << " threads";
    }
  }
}

TEST(LevelIndex, FindsEveryItemsetAndNothingElse) {
  const std::vector<Items> itemsets{{0, 1, 2}, {0, 1, 7}, {0, 3, 4}, {2, 3, 4}, {2, 3, 90}};
  const FrequentLevel level = levelOf(itemsets);
  const LevelIndex index(level);
  for (std::size_t i = 0; i < itemsets.size(); ++i) {
    EXPECT_EQ(index.find(itemsets[i].data(), itemsets[i].back()), i);
  }
  EXPECT_EQ(index.groupEnd(0), 2u);
  EXPECT_EQ(index.groupEnd(1), 2u);
  EXPECT_EQ(index.groupEnd(2), 3u);
  EXPECT_EQ(index.groupEnd(4), 5u);
  const Items absent[] = {{0, 1, 3}, {0, 2, 2}, {1, 1, 1}, {2, 3, 5}, {9, 9, 9}};
  for (const Items& items : absent) {
    EXPECT_EQ(index.find(items.data(), items.back()), LevelIndex::npos) << items[0] << items[1];
  }
  const int prefix[] = {2, 3};
  EXPECT_EQ(index.findGroup(prefix), (std::pair<std::size_t, std::size_t>{3, 5}));
  const int none[] = {2, 4};
  const auto [begin, end] = index.findGroup(none);
  EXPECT_EQ(begin, end);
  // Level 1: one group of every item.
  const FrequentLevel items = levelOf({{1}, {4}, {9}});
  const LevelIndex single(items);
  EXPECT_EQ(single.find(nullptr, 4), 1u);
  EXPECT_EQ(single.find(nullptr, 5), LevelIndex::npos);
  EXPECT_EQ(single.groupEnd(0), 3u);
}

TEST(KeepFrequent, KeepsCountsAtOrAboveTheSupportInOrder) {
  const FrequentLevel items = levelOf({{0}, {1}, {2}});
  const LevelCandidates candidates = joinAndPrune(items);
  const std::vector<std::int64_t> counts{3, 1, 2};
  const FrequentLevel kept = keepFrequent(items, candidates, counts, 2);
  EXPECT_EQ(kept.size, 2);
  EXPECT_EQ(kept.items, (std::vector<int>{0, 1, 1, 2}));
  EXPECT_EQ(kept.supports, (std::vector<std::int64_t>{3, 2}));
  EXPECT_EQ(keepFrequent(items, candidates, counts, 4).count(), 0u);
}

// ---------------------------------------------------------------------------
// The row kernels against a plain count, over ranges that cut rows, items
// and the candidates of one parent anywhere, on a matrix wider than two
// words of items.

TEST(RowKernels, AnyRangeCountsLikeAPlainScan) {
  std::mt19937 rng(11);
  std::bernoulli_distribution present(0.45);
  const int numRows = 53;
  const int numItems = 140;
  // Few items per row besides a dense core, so that deep candidates exist.
  std::vector<Items> rows(numRows);
  for (Items& row : rows) {
    for (int item = 0; item < numItems; ++item) {
      if ((item < 6 || item % 31 == 0 || item > 133) && present(rng)) row.push_back(item);
    }
  }
  const DenseMatrix matrix = DenseMatrix::fromList(TransactionList::fromRows(rows, numItems));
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
  Items core{0, 1, 2, 3, 4, 5, 62, 93, 124, 134, 135, 136, 137, 138, 139};
  FrequentLevel singles;
  singles.size = 1;
  FrequentLevel pairs;  // every pair, then every triple: parents with many candidates
  pairs.size = 2;
  for (std::size_t a = 0; a < core.size(); ++a) {
    singles.add(Items{core[a]}, 1);
    for (std::size_t b = a + 1; b < core.size(); ++b) pairs.add(Items{core[a], core[b]}, 1);
  }
  const LevelCandidates pairCandidates = joinAndPrune(singles);
  const LevelCandidates tripleCandidates = joinAndPrune(pairs);
  struct Level {
    const FrequentLevel* level;
    const LevelCandidates* candidates;
  };
  for (int rowBegin : {0, 1, 20}) {
    for (int rowEnd : {rowBegin, rowBegin + 1, numRows}) {
      for (int itemBegin = 0; itemBegin <= numItems; itemBegin += 35) {
        std::vector<std::int64_t> counts(numItems, 5);
        countItems(matrix.rows(), rowBegin, rowEnd, itemBegin, numItems, counts.data());
        for (int i = itemBegin; i < numItems; ++i) {
          const int item = i;
          EXPECT_EQ(counts[static_cast<std::size_t>(i - itemBegin)],
                    5 + plainCount(std::span<const int>(&item, 1), rowBegin, rowEnd));
        }
      }
      for (const Level& l : {Level{&singles, &pairCandidates}, Level{&pairs, &tripleCandidates}}) {
        const std::size_t n = l.candidates->count();
        for (std::size_t first : {std::size_t{0}, std::size_t{3}, std::size_t{10}, n / 2}) {
          for (std::size_t last : {std::min(n, first + 13), n}) {
            SCOPED_TRACE("rows " + std::to_string(rowBegin) + "-" + std::to_string(rowEnd) +
                         ", candidates " + std::to_string(first) + "-" + std::to_string(last));
            std::vector<std::int64_t> counts(last - first, 0);
            countCandidates(matrix.rows(), rowBegin, rowEnd, *l.level, *l.candidates, first, last,
                            counts.data());
            for (std::size_t c = first; c < last; ++c) {
              EXPECT_EQ(counts[c - first],
                        plainCount(candidateItems(*l.level, *l.candidates, c), rowBegin, rowEnd));
            }
          }
        }
      }
    }
  }
}

}  // namespace
