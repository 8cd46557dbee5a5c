#include "mining/designs/vertical.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "mining/designs/level_delivery.h"
#include "mining/designs/vertical_candidates.h"
#include "mining/designs/vertical_groups.h"
#include "mining/designs/vertical_pairs.h"

namespace {

// Count arrays start on a cache line, so chunks of 16 counts never share one.
template <class T>
struct LineAllocator {
  using value_type = T;
  LineAllocator() = default;
  template <class U>
  LineAllocator(const LineAllocator<U>&) {}
  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{64}));
  }
  void deallocate(T* p, std::size_t) { ::operator delete (p, std::align_val_t{64}); }
  friend bool operator==(const LineAllocator&, const LineAllocator&) { return true; }
};
// This process's counts (4 bytes: no share holds more than 2^31 transactions).
using Counts = std::vector<std::uint32_t, LineAllocator<std::uint32_t>>;

// A level's counts: this process's own, and when there are other processes
// the sums over all of them, on which every decision is taken.
struct LevelCounts {
  Counts own;
  std::vector<std::int64_t> summed;

  void sum(const CountSum* countSum) {
    if (countSum == nullptr) return;
    summed.assign(own.begin(), own.end());
    (*countSum)(summed);
  }
  std::int64_t total(std::size_t c) const { return summed.empty() ? own[c] : summed[c]; }
};

// One level on its way: the itemsets found and their supports.
struct Level {
  int k = 0;
  std::vector<int> items;
  std::vector<std::int64_t> supports;
};

}  // namespace

VerticalLayout::VerticalLayout(const TransactionList& data, SetForm form)
    : numTransactions_(data.numTransactions()) {
  const int n = numTransactions_;
  itemCounts_.assign(static_cast<std::size_t>(std::max(0, data.numItems)), 0);
  for (int item : data.items) ++itemCounts_[static_cast<std::size_t>(item)];
  itemSets_.plan(itemCounts_, {}, n, form, true);
  std::vector<std::uint32_t> filled(itemCounts_.size(), 0);
  for (int t = 0; t < n; ++t) {
    for (int item : data.transaction(t)) {
      const auto i = static_cast<std::size_t>(item);
      if (std::uint64_t* bits = itemSets_.bitsetOut(i))
        bits[t >> 6] |= std::uint64_t{1} << (t & 63);
      else
        itemSets_.tidsOut(i)[filled[i]++] = static_cast<std::uint32_t>(t);
    }
  }
}

std::size_t VerticalLayout::bytes() const {
  return itemCounts_.capacity() * sizeof(std::uint32_t) + itemSets_.bytes();
}

FrequentItemsets mineVertical(const VerticalLayout& layout, std::int64_t minSupport, int threads,
                              const CountSum* sum, const VerticalOptions& options,
                              VerticalTrace* trace) {
  using namespace vertical_detail;
  threads = std::max(1, threads);
  minSupport = std::max<std::int64_t>(1, minSupport);
  const int n = layout.numTransactions();
  const std::size_t words = (static_cast<std::size_t>(n) + 63) / 64;
  // An intersection costs about words / 8 ns as bitsets (or a walk of a tid
  // list up to N / 32 long): chunks of several microseconds, so that small
  // levels stay on one thread rather than pay for waking others.
  const std::size_t minChunk = std::clamp<std::size_t>(65536 / (words + 16), 16, 4096);
  FrequentItemsets result;

  // Level 1: every item's count, summed.
  LevelCounts counts;
  counts.own.assign(layout.itemCounts().begin(), layout.itemCounts().end());
  counts.sum(sum);
  std::vector<int> frequent;
  FrequentLevel first{1, {}, {}};
  for (std::size_t i = 0; i < counts.own.size(); ++i) {
    if (counts.total(i) < minSupport) continue;
    frequent.push_back(static_cast<int>(i));
    first.add(std::span<const int>(&frequent.back(), 1), counts.total(i));
  }
  if (frequent.empty()) return result;
  result.levels.push_back(std::move(first));
  if (frequent.size() < 2) return result;

  // Level 2: every pair of frequent items (the parents are item numbers).
  const std::size_t f = frequent.size();
  PairCounting method = options.pairs;
  if (method == PairCounting::automatic) method = choosePairCounting(layout, frequent, threads);
  if (trace != nullptr) trace->pairs = method;
  counts.own.assign(f * (f - 1) / 2, 0);
  countPairs(method, layout, frequent, threads, counts.own);
  counts.sum(sum);
  Level level;
  level.k = 2;
  for (std::size_t i = 0, c = 0; i < f; ++i) {
    for (std::size_t j = i + 1; j < f; ++j, ++c) {
      if (counts.total(c) < minSupport) continue;
      level.items.push_back(frequent[i]);
      level.items.push_back(frequent[j]);
      level.supports.push_back(counts.total(c));
    }
  }

  // Levels 3 on: join and prune, count group by group.
  while (!level.supports.empty()) {
    const std::size_t k = static_cast<std::size_t>(level.k);
    const std::vector<Candidate> candidates = joinAndPrune(level.items, level.k, threads);
    Level next;
    next.k = level.k + 1;
    if (!candidates.empty()) {
      counts.own.assign(candidates.size(), 0);
      GroupTrace made;
      countCandidates(layout, level.items, level.k, candidates, options.sets, threads, minChunk,
                      counts.own, &made);
      if (trace != nullptr) {
        trace->bitsetSets.push_back(made.bitsets);
        trace->tidListSets.push_back(made.tidLists);
      }
      counts.sum(sum);
      std::size_t kept = 0;
      for (std::size_t c = 0; c < candidates.size(); ++c) kept += counts.total(c) >= minSupport;
      next.items.reserve(kept * (k + 1));
      next.supports.reserve(kept);
      for (std::size_t c = 0; c < candidates.size(); ++c) {
        if (counts.total(c) < minSupport) continue;
        const int* a = level.items.data() + candidates[c].a * k;
        next.items.insert(next.items.end(), a, a + k);
        next.items.push_back(level.items[candidates[c].b * k + k - 1]);
        next.supports.push_back(counts.total(c));
      }
    }
    result.levels.push_back(
        FrequentLevel{level.k, std::move(level.items), std::move(level.supports)});
    level = std::move(next);
  }
  return result;
}

namespace {

class VerticalMiner : public Miner {
 public:
  explicit VerticalMiner(const TransactionList& data) : layout_(data, SetForm::automatic) {}
  std::size_t bytes() const override { return layout_.bytes(); }
  void mine(const MineParams& params, ItemsetReceiver& out) override {
    deliverLevels(mineVertical(layout_, params.minSupport, params.threads, params.sum), params,
                  out);
  }

 private:
  VerticalLayout layout_;
};

}  // namespace

std::unique_ptr<Miner> prepareVertical(const TransactionList& data, int) {
  return std::make_unique<VerticalMiner>(data);
}
