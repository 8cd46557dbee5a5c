// The join of a level into candidates, against a plain pair-by-pair model: on
// sorted levels (where the join stops at the end of each prefix group) and on
// levels in any order or with repeats (where it must test every pair).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "containers/itemset_store.h"
#include "mining/serial_miner.h"

using namespace apriori::containers;
using namespace apriori::mining;

namespace {

using Items = std::vector<int>;
using Level = std::vector<Items>;

Level modelJoin(const Level& previous, int k) {
  Level out;
  for (std::size_t i = 0; i < previous.size(); ++i) {
    for (std::size_t j = i + 1; j < previous.size(); ++j) {
      const Items& a = previous[i];
      const Items& b = previous[j];
      if (!std::equal(a.begin(), a.begin() + (k - 2), b.begin())) continue;
      if (a == b) continue;
      Items candidate = a;
      candidate.push_back(b.back());
      out.push_back(candidate);
    }
  }
  return out;
}

Level join(const Level& previous, int k) {
  ItemsetStore source;
  for (const Items& items : previous) {
    Itemset set;
    for (int item : items) set.add(item);
    source.insert(set);
  }
  ItemsetStore target;
  generateCandidates(source, target, k);
  ItemsetList list;
  target.getLevel(list, k);
  Level out;
  for (int i = 0; i < list.size(); ++i) {
    Items items;
    for (int j = 0; j < list.at(i).size(); ++j) items.push_back(list.at(i).at(j));
    out.push_back(items);
  }
  return out;
}

// Random levels of size k - 1 over few items, so that prefix groups are
// large and interleave once shuffled.
Level randomLevel(std::mt19937& random, int width, int count) {
  std::uniform_int_distribution<int> item(0, 7);
  Level level;
  for (int n = 0; n < count; ++n) {
    Items items;
    while (static_cast<int>(items.size()) < width) {
      const int next = item(random);
      if (std::find(items.begin(), items.end(), next) == items.end()) items.push_back(next);
    }
    std::sort(items.begin(), items.end());
    level.push_back(items);
  }
  return level;
}

TEST(CandidateJoin, SortedLevelsGiveThePairByPairResult) {
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    const int k = 2 + round % 3;
    Level level = randomLevel(random, k - 1, round % 25);
    std::sort(level.begin(), level.end());
    if (round % 2 == 0) level.erase(std::unique(level.begin(), level.end()), level.end());
    SCOPED_TRACE(testing::Message() << "round " << round << " k " << k);
    ASSERT_EQ(join(level, k), modelJoin(level, k));
  }
}

TEST(CandidateJoin, LevelsInAnyOrderGiveThePairByPairResult) {
  std::mt19937 random(6);
  for (int round = 0; round < 200; ++round) {
    const int k = 3 + round % 2;
    const Level level = randomLevel(random, k - 1, 2 + round % 25);
    SCOPED_TRACE(testing::Message() << "round " << round << " k " << k);
    ASSERT_EQ(join(level, k), modelJoin(level, k));
  }
}

// A group interrupted by a later prefix: the join must still pair across it.
TEST(CandidateJoin, AnUnsortedLevelStillPairsAcrossOtherPrefixes) {
  EXPECT_EQ(join({{0, 1}, {1, 2}, {0, 2}}, 3), (Level{{0, 1, 2}}));
  EXPECT_EQ(join({{0, 1}, {0, 2}, {1, 2}}, 3), (Level{{0, 1, 2}}));
}

}  // namespace
