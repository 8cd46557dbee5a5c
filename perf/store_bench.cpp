// What the itemset store's copies cost: getLevel and insert on a level of
// 10,000 itemsets of 2 to 4 items, the size of a busy level in a mining run;
// removing a sorted level's itemsets in order, as support counting does; and
// the join of a level whose itemsets fall into many small prefix groups.
#include <benchmark/benchmark.h>

#include "containers/itemset_store.h"
#include "mining/serial_miner.h"

using apriori::containers::Itemset;
using apriori::containers::ItemsetList;
using apriori::containers::ItemsetStore;

using apriori::mining::generateCandidates;

namespace {

constexpr int kItemsets = 10000;

// Deterministic itemsets of sizes 2, 3 and 4 in turn, items ascending.
ItemsetList makeItemsets() {
  ItemsetList list;
  for (int i = 0; i < kItemsets; ++i) {
    Itemset set;
    const int size = 2 + i % 3;
    for (int j = 0; j < size; ++j) set.add(i % 997 + j * 50);
    list.add(set);
  }
  return list;
}

void fill(ItemsetStore& store, const ItemsetList& itemsets) {
  for (int i = 0; i < itemsets.size(); ++i) store.insert(itemsets.at(i));
}

void BM_StoreGetLevel(benchmark::State& state) {
  const ItemsetList itemsets = makeItemsets();
  ItemsetStore store;
  fill(store, itemsets);
  // Level 3 holds a third of the itemsets; level 2 and 4 the same.
  ItemsetList out;
  std::int64_t copied = 0;
  for (auto _ : state) {
    for (int level = 2; level <= 4; ++level) {
      store.getLevel(out, level);
      copied += out.size();
    }
    benchmark::DoNotOptimize(out.size());
  }
  state.SetItemsProcessed(copied);
}
BENCHMARK(BM_StoreGetLevel)->Unit(benchmark::kMicrosecond);

void BM_StoreInsert(benchmark::State& state) {
  const ItemsetList itemsets = makeItemsets();
  for (auto _ : state) {
    ItemsetStore store;
    fill(store, itemsets);
    benchmark::DoNotOptimize(store.bucketCount());
    state.PauseTiming();
    store.clear();  // release is not part of the insert cost
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kItemsets);
}
BENCHMARK(BM_StoreInsert)->Unit(benchmark::kMicrosecond);

void BM_StoreInsertAndClear(benchmark::State& state) {
  const ItemsetList itemsets = makeItemsets();
  ItemsetStore store;
  for (auto _ : state) {
    fill(store, itemsets);
    store.clear();
  }
  state.SetItemsProcessed(state.iterations() * kItemsets);
}
BENCHMARK(BM_StoreInsertAndClear)->Unit(benchmark::kMicrosecond);

// A level of 2-itemsets in ascending order: item i with each of the next
// `group` items, so that itemsets sharing a first item form groups of that size.
ItemsetList sortedPairs(int count, int group) {
  ItemsetList list;
  for (int i = 0; list.size() < count; ++i) {
    for (int j = 1; j <= group && list.size() < count; ++j) {
      Itemset set;
      set.add(i);
      set.add(i + j);
      list.add(set);
    }
  }
  return list;
}

// Removes every `state.range(0)`-th itemset of a sorted level of 10,000, in
// order: 1 empties the level, 2 leaves every other one (the gap then never
// touches the next removal).
void BM_StoreRemoveInOrder(benchmark::State& state) {
  const ItemsetList itemsets = sortedPairs(kItemsets, 10);
  const int stride = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ItemsetStore store;
    fill(store, itemsets);
    state.ResumeTiming();
    for (int i = 0; i < itemsets.size(); i += stride) store.remove(itemsets.at(i));
    benchmark::DoNotOptimize(store.bucketCount());
  }
  state.SetItemsProcessed(state.iterations() * (kItemsets / stride));
}
BENCHMARK(BM_StoreRemoveInOrder)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The join of level 2 into level 3 over 10,000 pairs in prefix groups of 10.
void BM_JoinPrefixGroups(benchmark::State& state) {
  ItemsetStore source;
  fill(source, sortedPairs(kItemsets, 10));
  for (auto _ : state) {
    ItemsetStore target;
    generateCandidates(source, target, 3);
    benchmark::DoNotOptimize(target.bucketCount());
  }
  state.SetItemsProcessed(state.iterations() * kItemsets);
}
BENCHMARK(BM_JoinPrefixGroups)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
