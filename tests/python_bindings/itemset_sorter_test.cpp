// ItemsetSorter: every way it sorts (masks of 1, 2 and 4 words, the AVX-512
// read-back where the processor has it, insertion) gives the items in
// ascending order, repeats and unexpected items included, and writes no
// further than its slack past the itemset.
#include "itemset_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace apriori::python;

namespace {

constexpr std::int32_t kGuard = -777;

// Sorts `itemset` into a buffer with guard values all around, checks the
// guards past the slack, and returns the sorted items.
std::vector<std::int32_t> sorted(const ItemsetSorter& sorter, const std::vector<int>& itemset) {
  const std::size_t guard = 32;
  std::vector<std::int32_t> buffer(guard + itemset.size() + ItemsetSorter::kSlack + guard, kGuard);
  sorter.sort(itemset, buffer.data() + guard);
  for (std::size_t i = 0; i < guard; ++i) EXPECT_EQ(buffer[i], kGuard) << "before, at " << i;
  for (std::size_t i = guard + itemset.size() + ItemsetSorter::kSlack; i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], kGuard) << "past the slack, at " << i;
  return {buffer.begin() + static_cast<std::ptrdiff_t>(guard),
          buffer.begin() + static_cast<std::ptrdiff_t>(guard + itemset.size())};
}

std::vector<std::uint8_t> flags(std::size_t size, const std::vector<int>& expected) {
  std::vector<std::uint8_t> out(size, 0);
  for (const int item : expected) out[static_cast<std::size_t>(item)] = 1;
  return out;
}

std::vector<int> range(int from, int to, int step = 1) {
  std::vector<int> out;
  for (int i = from; i < to; i += step) out.push_back(i);
  return out;
}

struct Way {
  std::string name;
  std::vector<std::uint8_t> mayOccur;
  int words;
};

// Expected item sets that take each way: the number of expected items
// decides the words, not the ids (a few high ids still fit one word).
std::vector<Way> ways() {
  return {
      {"none", {}, 0},
      {"one word, low ids", flags(64, range(0, 64)), 1},
      {"one word, ids up to 999", flags(1000, range(3, 1000, 17)), 1},
      {"two words", flags(200, range(0, 200, 2)), 2},
      {"four words", flags(300, range(10, 266)), 4},
      {"too many for a mask", flags(400, range(0, 257)), 0},
  };
}

std::vector<int> expectedItems(const Way& way) {
  std::vector<int> out;
  for (std::size_t i = 0; i < way.mayOccur.size(); ++i)
    if (way.mayOccur[i] != 0) out.push_back(static_cast<int>(i));
  if (out.empty()) out = range(0, 300);
  return out;
}

TEST(ItemsetSorter, EachWayIsChosenByTheNumberOfExpectedItems) {
  for (const Way& way : ways()) {
    const ItemsetSorter sorter(way.mayOccur);
    EXPECT_EQ(sorter.words(), way.words) << way.name;
    if (sorter.compress()) {
      EXPECT_EQ(sorter.words(), 1) << way.name;
    }
  }
  // The AVX-512 read-back takes ids below 256 only.
  EXPECT_FALSE(ItemsetSorter(flags(1000, range(3, 1000, 17))).compress());
}

TEST(ItemsetSorter, RandomItemsetsOfExpectedItemsComeOutAscending) {
  std::mt19937 random(7);
  for (const Way& way : ways()) {
    const ItemsetSorter sorter(way.mayOccur);
    std::vector<int> pool = expectedItems(way);
    for (int round = 0; round < 3000; ++round) {
      std::shuffle(pool.begin(), pool.end(), random);
      // Sizes around the 16 that the AVX-512 read-back takes at most.
      const std::size_t k = std::min<std::size_t>(pool.size(), random() % 40);
      const std::vector<int> itemset(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(k));
      std::vector<std::int32_t> want(itemset.begin(), itemset.end());
      std::sort(want.begin(), want.end());
      ASSERT_EQ(sorted(sorter, itemset), want) << way.name << ", " << k << " items";
    }
  }
}

TEST(ItemsetSorter, UnexpectedRepeatedAndOutOfRangeItemsAreSortedAllTheSame) {
  const std::vector<std::vector<int>> cases = {
      {},
      {5},
      {9, 3, 9},                                                             // a repeat
      {7, 7, 7, 7},                                                          // nothing but repeats
      {1, 65, 2},                                                            // 65 is not expected
      {40, -3, 12},                                                          // a negative id
      {2147483647, 0, 63},                                                   // the largest id
      {63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47},  // 17 items
      {10, 20, 30, 40, 50, 60, 0, 11, 21, 31, 41, 51, 61, 1, 12, 22},        // 16 items
  };
  for (const Way& way : ways()) {
    const ItemsetSorter sorter(way.mayOccur);
    for (const std::vector<int>& itemset : cases) {
      std::vector<std::int32_t> want(itemset.begin(), itemset.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(sorted(sorter, itemset), want) << way.name << ", " << itemset.size() << " items";
    }
  }
}

TEST(ItemsetSorter, ASecondSorterOverTheSameFlagsSortsAlike) {
  // Sorters are values: a copy and a reassigned one keep their tables.
  const std::vector<std::uint8_t> mayOccur = flags(120, range(0, 120, 3));
  ItemsetSorter sorter;
  const ItemsetSorter original(mayOccur);
  sorter = original;
  const ItemsetSorter copy(original);
  const std::vector<int> itemset = {117, 3, 60, 0, 99};
  const std::vector<std::int32_t> want = {0, 3, 60, 99, 117};
  EXPECT_EQ(sorted(sorter, itemset), want);
  EXPECT_EQ(sorted(copy, itemset), want);
}

}  // namespace
