// What the itemset store's copies cost: getLevel and insert on a level of
// 10,000 itemsets of 2 to 4 items, the size of a busy level in a mining run.
#include <benchmark/benchmark.h>

#include "containers/itemset_store.h"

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

}  // namespace

BENCHMARK_MAIN();
