#include "containers/itemset_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <type_traits>
#include <vector>

using namespace apriori::containers;

namespace {

using Items = std::vector<int>;

Itemset itemset(const Items& items) {
  Itemset set;
  for (int item : items) set.add(item);
  return set;
}

std::vector<Items> level(const ItemsetStore& store, int k) {
  ItemsetList list;
  store.getLevel(list, k);
  std::vector<Items> out;
  for (int i = 0; i < list.size(); ++i) {
    Items items;
    for (int j = 0; j < list.at(i).size(); ++j) items.push_back(list.at(i).at(j));
    out.push_back(items);
  }
  return out;
}

static_assert(!std::is_copy_constructible_v<ItemsetStore>);
static_assert(!std::is_copy_assignable_v<ItemsetStore>);

TEST(ItemsetStoreTest, NewStoreHasNoBucketsAndEmptyLevels) {
  const ItemsetStore store;
  EXPECT_EQ(store.bucketCount(), 0);
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(level(store, k).empty()) << k;
  EXPECT_TRUE(level(store, 100000).empty());
}

TEST(ItemsetStoreTest, InsertCreatesEveryBucketUpToItsLevel) {
  ItemsetStore store;
  EXPECT_TRUE(store.insert(itemset({2, 5, 7})));
  EXPECT_EQ(store.bucketCount(), 4);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(level(store, k).empty()) << k;
  EXPECT_EQ(level(store, 3), (std::vector<Items>{{2, 5, 7}}));

  // A lower level adds no bucket; a higher one adds the missing ones.
  EXPECT_TRUE(store.insert(itemset({4})));
  EXPECT_EQ(store.bucketCount(), 4);
  EXPECT_TRUE(store.insert(itemset({1, 2, 3, 4, 5, 6})));
  EXPECT_EQ(store.bucketCount(), 7);
  EXPECT_EQ(level(store, 1), (std::vector<Items>{{4}}));
  EXPECT_TRUE(level(store, 4).empty());
  EXPECT_TRUE(level(store, 5).empty());
  EXPECT_EQ(level(store, 6), (std::vector<Items>{{1, 2, 3, 4, 5, 6}}));
}

TEST(ItemsetStoreTest, GetLevelReturnsCopiesInInsertionOrder) {
  ItemsetStore store;
  const std::vector<Items> inserted = {{3, 9}, {1, 2}, {2, 8}, {1, 3}};
  for (const Items& items : inserted) store.insert(itemset(items));
  store.insert(itemset({5}));
  EXPECT_EQ(level(store, 2), inserted);
  EXPECT_EQ(level(store, 1), (std::vector<Items>{{5}}));
}

TEST(ItemsetStoreTest, EqualItemsetsAreKeptAsSeparateCopiesAndRemovedOneAtATime) {
  ItemsetStore store;
  store.insert(itemset({1, 4}));
  store.insert(itemset({1, 4}));
  EXPECT_EQ(level(store, 2), (std::vector<Items>{{1, 4}, {1, 4}}));
  EXPECT_TRUE(store.remove(itemset({1, 4})));
  EXPECT_EQ(level(store, 2), (std::vector<Items>{{1, 4}}));
  EXPECT_TRUE(store.remove(itemset({1, 4})));
  EXPECT_TRUE(level(store, 2).empty());
  EXPECT_FALSE(store.remove(itemset({1, 4})));
}

// Only the first equal itemset goes; the others keep their places and order.
TEST(ItemsetStoreTest, RemoveTakesOutTheFirstMatchOnly) {
  struct Case {
    std::vector<Items> inserted;
    Items removed;
    std::vector<Items> left;
  };
  const Case cases[] = {
      {{{1, 2}, {1, 3}, {2, 3}}, {1, 3}, {{1, 2}, {2, 3}}},
      {{{1, 2}, {1, 3}, {2, 3}}, {1, 2}, {{1, 3}, {2, 3}}},
      {{{1, 2}, {1, 3}, {2, 3}}, {2, 3}, {{1, 2}, {1, 3}}},
      {{{7, 8}, {1, 2}, {7, 8}, {3, 4}}, {7, 8}, {{1, 2}, {7, 8}, {3, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.removed));
    ItemsetStore store;
    for (const Items& items : c.inserted) store.insert(itemset(items));
    EXPECT_TRUE(store.remove(itemset(c.removed)));
    EXPECT_EQ(level(store, 2), c.left);
  }
}

TEST(ItemsetStoreTest, RemoveOfAnItemsetNotHeldReturnsFalseAndChangesNothing) {
  ItemsetStore store;
  EXPECT_FALSE(store.remove(itemset({1})));
  EXPECT_EQ(store.bucketCount(), 0);

  store.insert(itemset({1, 2, 3}));
  store.insert(itemset({2, 3}));
  // Same size, other items; other order; a level with no itemsets; beyond every bucket.
  for (const Items& missing :
       std::vector<Items>{{1, 2, 4}, {3, 2}, {1}, {1, 2, 3, 4, 5, 6, 7, 8, 9}}) {
    EXPECT_FALSE(store.remove(itemset(missing))) << testing::PrintToString(missing);
  }
  EXPECT_EQ(store.bucketCount(), 4);
  EXPECT_EQ(level(store, 3), (std::vector<Items>{{1, 2, 3}}));
  EXPECT_EQ(level(store, 2), (std::vector<Items>{{2, 3}}));
}

TEST(ItemsetStoreTest, GetLevelDiscardsWhatTheListHeld) {
  ItemsetStore store;
  store.insert(itemset({1, 2}));
  for (int k : {2, 0, 1, 3, 50}) {
    SCOPED_TRACE(k);
    ItemsetList list;
    for (int i = 0; i < 700; ++i) list.add(itemset({i}));
    store.getLevel(list, k);
    EXPECT_EQ(list.size(), k == 2 ? 1 : 0);
    EXPECT_EQ(list.capacity(), 500);
  }
}

TEST(ItemsetStoreTest, NegativeLevelRaisesTheRangeErrorAfterClearingTheList) {
  ItemsetStore store;
  store.insert(itemset({1, 2}));
  ItemsetList list;
  list.add(itemset({9}));
  try {
    store.getLevel(list, -1);
    FAIL() << "getLevel(-1) did not throw";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "DynamicArray<T> access out of range");
  }
  EXPECT_EQ(list.size(), 0);
}

TEST(ItemsetStoreTest, StoredCopiesAreIndependentOfCallersAndLists) {
  ItemsetStore store;
  Itemset mine = itemset({1, 5});
  store.insert(mine);
  mine.at(0) = 0;
  mine.add(9);

  ItemsetList list;
  store.getLevel(list, 2);
  ASSERT_EQ(list.size(), 1);
  list.at(0).at(1) = 6;
  list.at(0).add(8);
  EXPECT_EQ(level(store, 2), (std::vector<Items>{{1, 5}}));

  // Later changes to the store do not reach a list filled before.
  store.getLevel(list, 2);
  EXPECT_TRUE(store.remove(itemset({1, 5})));
  ASSERT_EQ(list.size(), 1);
  EXPECT_TRUE(list.at(0).equals(itemset({1, 5})));
}

TEST(ItemsetStoreTest, ClearEmptiesEveryLevelAndTheStoreStartsAgain) {
  ItemsetStore store;
  for (int i = 0; i < 20; ++i) {
    store.insert(itemset({i}));
    store.insert(itemset({i, i + 1}));
    store.insert(itemset({i, i + 1, i + 2, i + 3}));
  }
  store.clear();
  EXPECT_EQ(store.bucketCount(), 0);
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(level(store, k).empty()) << k;
  EXPECT_FALSE(store.remove(itemset({0})));

  store.insert(itemset({3}));
  EXPECT_EQ(store.bucketCount(), 2);
  EXPECT_EQ(level(store, 1), (std::vector<Items>{{3}}));
  store.clear();
  store.clear();
  EXPECT_EQ(store.bucketCount(), 0);
}

// More itemsets than one step of a bucket: buckets grow and shrink and the
// store still owns exactly one copy of each (the sanitizer build checks leaks).
TEST(ItemsetStoreTest, ALargeLevelKeepsOrderThroughGrowthAndRemoval) {
  ItemsetStore store;
  for (int i = 0; i < 1200; ++i) store.insert(itemset({i, i + 1}));
  for (int i = 0; i < 1200; i += 2) ASSERT_TRUE(store.remove(itemset({i, i + 1}))) << i;
  std::vector<Items> expected;
  for (int i = 1; i < 1200; i += 2) expected.push_back({i, i + 1});
  EXPECT_EQ(level(store, 2), expected);
}

TEST(ItemsetStoreTest, DestructionReleasesWhatIsStillStored) {
  auto store = std::make_unique<ItemsetStore>();
  for (int i = 0; i < 600; ++i) store->insert(itemset({i, i + 2, i + 4}));
  store->remove(itemset({5, 7, 9}));
  ASSERT_EQ(level(*store, 3).size(), 599u);
  store.reset();  // the sanitizer build reports any copy left behind
}

// The store against a plain model (remove takes out the first equal entry),
// through random inserts and removals: on levels that stay sorted (where
// removal bisects) and on levels with repeats and disorder (where it scans).
// Every order of removal, not only the miners' in-order one.
TEST(ItemsetStoreTest, RemovalMatchesAPlainListOnSortedAndUnsortedLevels) {
  std::mt19937 random(99);
  for (int round = 0; round < 60; ++round) {
    const bool sortedInserts = round % 2 == 0;
    SCOPED_TRACE(testing::Message() << "round " << round << (sortedInserts ? " sorted" : " mixed"));
    ItemsetStore store;
    std::vector<Items> model;
    std::uniform_int_distribution<int> item(0, 30);
    std::uniform_int_distribution<int> action(0, 2);
    int next = 0;
    for (int step = 0; step < 300; ++step) {
      if (action(random) != 0 || model.empty()) {
        // Sorted rounds insert ascending pairs; the others any pair, repeats included.
        const Items items = sortedInserts ? Items{next / 40, 40 + next % 40}
                                          : Items{item(random) % 6, 10 + item(random) % 4};
        ++next;
        store.insert(itemset(items));
        model.push_back(items);
      } else {
        // Mostly an itemset that is there, sometimes one that is not.
        std::uniform_int_distribution<std::size_t> pick(0, model.size());
        const std::size_t at = pick(random);
        const Items items = at < model.size() ? model[at] : Items{99, 100};
        const auto found = std::find(model.begin(), model.end(), items);
        const bool there = found != model.end();
        if (there) model.erase(found);
        ASSERT_EQ(store.remove(itemset(items)), there) << step;
      }
      ASSERT_EQ(level(store, 2), model) << step;
    }
  }
}

// In the miners' pattern (candidates removed in level order, some kept) the
// survivors keep their order, and the level stays sorted for later inserts.
TEST(ItemsetStoreTest, InOrderRemovalKeepsTheSurvivorsInOrder) {
  ItemsetStore store;
  std::vector<Items> kept;
  for (int i = 0; i < 1500; ++i) store.insert(itemset({i / 50, 100 + i % 50}));
  for (int i = 0; i < 1500; ++i) {
    const Items items{i / 50, 100 + i % 50};
    if (i % 7 == 3 || i % 11 == 0) {
      kept.push_back(items);
    } else {
      ASSERT_TRUE(store.remove(itemset(items))) << i;
    }
  }
  EXPECT_EQ(level(store, 2), kept);
  // A later insert that breaks the order, then removals by scanning.
  store.insert(itemset({0, 100}));
  kept.push_back({0, 100});
  EXPECT_TRUE(store.remove(itemset({0, 100})));
  kept.erase(kept.begin());
  EXPECT_EQ(level(store, 2), kept);
}

TEST(LexicographicLessTest, OrdersByFirstDifferenceThenLength) {
  EXPECT_TRUE(lexicographicLess(itemset({1, 2}), itemset({1, 3})));
  EXPECT_FALSE(lexicographicLess(itemset({1, 3}), itemset({1, 2})));
  EXPECT_TRUE(lexicographicLess(itemset({1}), itemset({1, 0})));
  EXPECT_FALSE(lexicographicLess(itemset({1, 2}), itemset({1, 2})));
  EXPECT_TRUE(lexicographicLess(itemset({}), itemset({0})));
  EXPECT_TRUE(lexicographicLess(itemset({0, 9}), itemset({1})));
}

}  // namespace
