// Tests of the checker's counting on transaction sets: the bit-counting
// kernel at every length around its vector width, and every intersection of
// the index (bitset with bitset, bitset with list, list with list, long with
// short) against a count made row by row, on data whose items are dense,
// rare and in between, with transaction counts around a multiple of 64.
#include "check/verify_tids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "check/verify_kernels.h"

using namespace apriori::data;
using namespace apriori::check;

namespace {

TEST(VerifyKernels, CountAndStoreAtEveryLengthAroundTheVectorWidth) {
  std::mt19937_64 random(5);
  for (std::size_t n = 0; n <= 41; ++n) {
    std::vector<std::uint64_t> a(n);
    std::vector<std::uint64_t> b(n);
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = random();
      b[i] = random() | (i % 3 == 0 ? ~std::uint64_t{0} : 0);
    }
    std::int64_t expected = 0;
    for (std::size_t i = 0; i < n; ++i) expected += std::popcount(a[i] & b[i]);
    EXPECT_EQ(verifyAndCount(a.data(), b.data(), n), expected) << n;
    std::vector<std::uint64_t> out(n + 1, 7);
    EXPECT_EQ(verifyAndStore(a.data(), b.data(), out.data(), n), expected) << n;
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(out[i], a[i] & b[i]);
    EXPECT_EQ(out[n], 7u) << "nothing written beyond n";
  }
}

// Items of every density: item i is in a transaction with probability
// falling from 0.9 to 0.001, so some items get bitsets and some lists.
TransactionList spreadData(unsigned seed, int transactions, int items) {
  std::mt19937 random(seed);
  std::vector<std::vector<int>> rows(static_cast<std::size_t>(transactions));
  for (int i = 0; i < items; ++i) {
    const double p = 0.9 * std::pow(0.001 / 0.9, static_cast<double>(i) / (items - 1));
    std::bernoulli_distribution holds(p);
    for (auto& row : rows) {
      if (holds(random)) row.push_back(i);
    }
  }
  return TransactionList::fromRows(rows, items);
}

std::int64_t rowCount(const TransactionList& data, const std::vector<int>& items) {
  std::int64_t count = 0;
  for (int t = 0; t < data.numTransactions(); ++t) {
    const std::span<const int> row = data.transaction(t);
    if (std::ranges::includes(row, items)) ++count;
  }
  return count;
}

// With no budget, rare items are lists; with one, every item is a bitset.
TEST(VerifyTids, EveryIntersectionAgreesWithTheRows) {
  for (const std::size_t budget : {std::size_t{0}, TidIndex::kBitsetBudget}) {
    for (const int transactions : {1, 63, 64, 65, 700, 9000}) {
      SCOPED_TRACE(std::to_string(transactions) + " transactions, budget " +
                   std::to_string(budget));
      const TransactionList data =
          spreadData(static_cast<unsigned>(transactions), transactions, 24);
      std::vector<int> all(24);
      for (int i = 0; i < 24; ++i) all[static_cast<std::size_t>(i)] = i;
      const TidIndex index(data, all, budget);
      std::mt19937 random(9);
      TidScratch scratch;
      for (int trial = 0; trial < 300; ++trial) {
        // A random itemset of 0 to 3 items, its transactions, then each item.
        std::vector<int> items;
        for (int i = 0; i < 24; ++i) {
          if (random() % 10 == 0 && items.size() < 3) items.push_back(i);
        }
        TidSet set;
        index.ofItems(items, set);
        ASSERT_EQ(set.count, rowCount(data, items)) << trial;
        std::int64_t held = static_cast<std::int64_t>(set.list.size());
        if (set.dense) {
          held = 0;
          for (std::uint64_t word : set.words) held += std::popcount(word);
        }
        ASSERT_EQ(held, set.count) << "the set holds as many transactions as it says";
        std::vector<std::int64_t> each(all.size());
        index.countEach(set, all, each, scratch);
        for (int item : all) {
          std::vector<int> with = items;
          if (std::ranges::find(with, item) == with.end()) {
            with.insert(std::ranges::upper_bound(with, item), item);
          }
          const std::int64_t expected = rowCount(data, with);
          EXPECT_EQ(index.countWith(set, item), expected) << item;
          EXPECT_EQ(each[static_cast<std::size_t>(item)], expected) << item;
          TidSet both;
          EXPECT_EQ(index.intersect(set, item, both), expected) << item;
          EXPECT_EQ(both.count, expected);
          EXPECT_EQ(index.within(set, item), expected == set.count) << item;
        }
      }
    }
  }
}

// A row walk and per-item intersections give the same counts: a sparse set
// with many candidates takes the walk, a dense one with few the other way.
TEST(VerifyTids, BothWaysOfCountingManyCandidatesAgree) {
  const TransactionList data = spreadData(3, 5000, 200);
  std::vector<int> all(200);
  for (int i = 0; i < 200; ++i) all[static_cast<std::size_t>(i)] = i;
  const TidIndex index(data, all, 0);
  TidScratch scratch;
  for (const std::vector<int>& items :
       {std::vector<int>{150}, std::vector<int>{0}, std::vector<int>{0, 1}, std::vector<int>{}}) {
    TidSet set;
    index.ofItems(items, set);
    std::vector<std::int64_t> each(all.size());
    index.countEach(set, all, each, scratch);
    for (int item : all) {
      ASSERT_EQ(each[static_cast<std::size_t>(item)], index.countWith(set, item)) << item;
    }
    // The scratch is left clean for the next caller.
    EXPECT_TRUE(std::ranges::all_of(scratch.slot, [](int slot) { return slot == -1; }));
  }
}

}  // namespace
