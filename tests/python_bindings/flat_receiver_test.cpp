// FlatReceiver: what every design mines into it is what the collecting
// receiver keeps, items ascending, on one thread and on several; parts that
// real OpenMP threads fill at the same time come out in the parts' order,
// joined on several threads; an empty mining and a second take().
#include "flat_receiver.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mining/collect.h"
#include "mining/designs/design.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::python;

namespace {

using Itemset = std::vector<int>;
using Result = std::map<Itemset, std::int64_t>;

// The arrays' itemsets, checking the offsets and that each is ascending.
std::vector<std::pair<Itemset, std::int64_t>> listed(const FlatReceiver::Arrays& arrays) {
  std::vector<std::pair<Itemset, std::int64_t>> out;
  EXPECT_EQ(arrays.offsets.size(), arrays.counts.size() + 1);
  if (arrays.offsets.size() != arrays.counts.size() + 1) return out;
  EXPECT_EQ(arrays.offsets[0], 0);
  EXPECT_EQ(arrays.offsets[arrays.counts.size()], static_cast<std::int64_t>(arrays.items.size()));
  for (std::size_t i = 0; i < arrays.counts.size(); ++i) {
    EXPECT_LE(arrays.offsets[i], arrays.offsets[i + 1]);
    Itemset items(arrays.items.data() + arrays.offsets[i],
                  arrays.items.data() + arrays.offsets[i + 1]);
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end())) << "itemset " << i;
    out.emplace_back(std::move(items), arrays.counts[i]);
  }
  return out;
}

Result asResult(const FrequentItemsets& result) {
  Result out;
  for (const FrequentLevel& level : result.levels)
    for (std::size_t i = 0; i < level.count(); ++i) {
      const auto items = level.itemset(i);
      out[Itemset(items.begin(), items.end())] = level.supports[i];
    }
  return out;
}

TransactionList randomData(unsigned seed, int rows, int items, double density) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<double> p(static_cast<std::size_t>(items));
  for (double& value : p) value = density * (0.4 + 1.2 * uniform(random));
  std::vector<std::vector<int>> table(static_cast<std::size_t>(rows));
  for (auto& row : table)
    for (int item = 0; item < items; ++item)
      if (uniform(random) < p[static_cast<std::size_t>(item)]) row.push_back(item);
  return TransactionList::fromRows(table, items);
}

std::vector<std::uint8_t> frequent(const TransactionList& data, std::int64_t minSupport) {
  std::vector<std::int64_t> support(static_cast<std::size_t>(data.numItems), 0);
  for (const int item : data.items) ++support[static_cast<std::size_t>(item)];
  std::vector<std::uint8_t> out(support.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = support[i] >= minSupport;
  return out;
}

struct Case {
  const char* name;
  int rows;
  int items;
  double density;
  double support;  // a fraction of the rows
};

// Item counts on either side of each way of sorting (one word of mask, two,
// four, none) once the infrequent items are left out.
const Case kCases[] = {
    {"few items", 200, 12, 0.35, 0.08},
    {"a hundred items", 300, 100, 0.2, 0.04},
    {"three hundred items", 300, 300, 0.06, 0.02},
};

TEST(FlatReceiver, EveryDesignOnOneAndFourThreadsGivesTheCollectedItemsets) {
  for (const Case& c : kCases) {
    const TransactionList data = randomData(11, c.rows, c.items, c.density);
    MineParams params;
    params.minSupport = std::max<std::int64_t>(1, static_cast<std::int64_t>(c.support * c.rows));
    for (const Design& design : allDesigns()) {
      params.threads = 1;
      const Result want = asResult(mineToResult(design, data, params));
      for (const int threads : {1, 4}) {
        params.threads = threads;
        const auto miner = design.prepare(data, threads);
        FlatReceiver flat(threads);
        flat.expectItems(frequent(data, params.minSupport));
        miner->mine(params, flat);
        Result got;
        for (auto& [items, count] : listed(flat.take())) {
          EXPECT_TRUE(got.emplace(items, count).second) << "a repeated itemset";
        }
        EXPECT_EQ(got, want) << c.name << ", " << design.name << ", " << threads << " threads";
      }
    }
  }
}

TEST(FlatReceiver, WithoutExpectedItemsItSortsAllTheSame) {
  const TransactionList data = randomData(3, 150, 40, 0.3);
  MineParams params;
  params.minSupport = 10;
  const Design& design = *findDesign("eclat");
  const Result want = asResult(mineToResult(design, data, params));
  FlatReceiver flat;
  design.prepare(data, 1)->mine(params, flat);
  Result got;
  for (auto& [items, count] : listed(flat.take())) got[items] = count;
  EXPECT_EQ(got, want);
}

// What part p's thread adds: itemsets tagged with p in their count, items
// in a scrambled order.
std::vector<std::pair<Itemset, std::int64_t>> partItemsets(int p, int n) {
  std::vector<std::pair<Itemset, std::int64_t>> out;
  std::mt19937 random(static_cast<unsigned>(p) + 1);
  for (int i = 0; i < n; ++i) {
    Itemset items = {(p * 7 + i) % 90, 90 + i % 7, (i * 13) % 45 + 100};
    std::shuffle(items.begin(), items.end(), random);
    out.emplace_back(items, std::int64_t{p} * 1000000 + i);
  }
  return out;
}

TEST(FlatReceiver, PartsFilledConcurrentlyComeOutInTheirOrder) {
  // p = 0 is the first part; it splits into p = 1..8 (in that order) and
  // then still receives itemsets, which go before the new parts. Parts of
  // very different sizes, so that the join's threads share out unevenly.
  for (const int threads : {1, 4}) {
    FlatReceiver flat(threads);
    std::vector<std::uint8_t> mayOccur(200, 1);
    flat.expectItems(mayOccur);
    ItemsetReceiver::Part& first = flat.first();
    const std::vector<ItemsetReceiver::Part*> parts = flat.split(first, 8);
    ASSERT_EQ(parts.size(), 8u);
    std::vector<ItemsetReceiver::Part*> all = {&first};
    all.insert(all.end(), parts.begin(), parts.end());
    const auto sizeOf = [](int p) { return p == 3 ? 0 : 1 + (p * 37'000) % 90'001; };
#pragma omp parallel for num_threads(4) schedule(dynamic, 1)
    for (int p = 0; p < 9; ++p) {
      for (const auto& [items, count] : partItemsets(p, sizeOf(p))) {
        all[static_cast<std::size_t>(p)]->add(items, count);
      }
      flat.close(*all[static_cast<std::size_t>(p)]);
    }
    std::vector<std::pair<Itemset, std::int64_t>> want;
    for (int p = 0; p < 9; ++p) {
      for (auto [items, count] : partItemsets(p, sizeOf(p))) {
        std::sort(items.begin(), items.end());
        want.emplace_back(std::move(items), count);
      }
    }
    const auto got = listed(flat.take());
    ASSERT_EQ(got.size(), want.size()) << threads << " threads";
    EXPECT_TRUE(got == want) << threads << " threads";
  }
}

TEST(FlatReceiver, SplitsFromSeveralThreadsKeepEachPartWhereItWasMade) {
  // Every thread splits the first part once and fills its own part: the
  // parts' order is the order of the splits, which the test reads back from
  // the counts.
  FlatReceiver flat(4);
  ItemsetReceiver::Part& first = flat.first();
  std::vector<int> madeAt(8, -1);
  std::atomic<int> order{0};
#pragma omp parallel for num_threads(4)
  for (int t = 0; t < 8; ++t) {
    ItemsetReceiver::Part* part = nullptr;
#pragma omp critical
    {
      part = flat.split(first, 1)[0];
      madeAt[static_cast<std::size_t>(t)] = order++;
    }
    for (int i = 0; i < 500; ++i) part->add(Itemset{t, 8 + i % 3}, t);
  }
  // Each split lands right after the first part, so the latest comes first.
  const auto got = listed(flat.take());
  ASSERT_EQ(got.size(), 8u * 500);
  for (std::size_t i = 0; i < got.size(); ++i) {
    const int t = static_cast<int>(got[i].second);
    EXPECT_EQ(madeAt[static_cast<std::size_t>(t)], 7 - static_cast<int>(i / 500)) << i;
  }
}

TEST(FlatReceiver, NothingReceivedGivesOneOffsetAndASecondTakeStartsAfresh) {
  FlatReceiver flat(2);
  const auto none = flat.take();
  ASSERT_EQ(none.offsets.size(), 1u);
  EXPECT_EQ(none.offsets[0], 0);
  EXPECT_EQ(none.items.size(), 0u);
  EXPECT_EQ(none.counts.size(), 0u);

  flat.first().add(Itemset{3, 1}, 5);
  const auto once = listed(flat.take());
  ASSERT_EQ(once.size(), 1u);
  EXPECT_EQ(once[0].first, (Itemset{1, 3}));
  flat.first().add(Itemset{2}, 4);
  const auto again = listed(flat.take());
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0], (std::pair<Itemset, std::int64_t>{{2}, 4}));
}

TEST(FlatReceiver, EmptyItemsetsKeepTheirPlace) {
  FlatReceiver flat;
  flat.first().add(Itemset{}, 9);
  flat.first().add(Itemset{4, 2}, 8);
  flat.first().add(Itemset{}, 7);
  const auto got = listed(flat.take());
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (std::pair<Itemset, std::int64_t>{{}, 9}));
  EXPECT_EQ(got[1], (std::pair<Itemset, std::int64_t>{{2, 4}, 8}));
  EXPECT_EQ(got[2], (std::pair<Itemset, std::int64_t>{{}, 7}));
}

}  // namespace
