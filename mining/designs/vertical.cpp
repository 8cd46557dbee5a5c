#include "mining/designs/vertical.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "mining/designs/vertical_candidates.h"
#include "mining/designs/vertical_pairs.h"
#include "mining/designs/vertical_parallel.h"

using vertical_detail::Candidate;

namespace {

// Count arrays start on a cache line, so chunks of 8 counts never share one.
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
using Counts = std::vector<std::int64_t, LineAllocator<std::int64_t>>;

// One level on its way: the itemsets found, their counts in this process's
// transactions (which size their sets), and the two parents each set is
// the intersection of (indices into the previous level's sets).
struct Level {
  int k = 0;
  std::vector<int> items;
  std::vector<std::int64_t> supports;
  std::vector<std::uint32_t> local;
  std::vector<Candidate> parents;
};

// Keeps the counted sets that reach minSupport, in candidate order. `items`
// gives the k items of candidate c.
template <class ItemsOf>
Level survivors(int k, const Counts& counts, const Counts& local, std::int64_t minSupport,
                const std::vector<Candidate>& parents, ItemsOf itemsOf) {
  Level next;
  next.k = k;
  for (std::size_t c = 0; c < counts.size(); ++c) {
    if (counts[c] < minSupport) continue;
    itemsOf(c, next.items);
    next.supports.push_back(counts[c]);
    next.local.push_back(static_cast<std::uint32_t>(local[c]));
    next.parents.push_back(parents[c]);
  }
  return next;
}

// Sums the counts over processes; returns this process's own counts (a copy
// kept in `local` when there are other processes).
const Counts& sumCounts(const CountSum* sum, Counts& counts, Counts& local) {
  if (sum == nullptr) return counts;
  local = counts;
  (*sum)(counts);
  return local;
}

}  // namespace

VerticalLayout::VerticalLayout(const TransactionList& data, SetForm form) : rows_(data) {
  const int n = rows_.numTransactions();
  itemCounts_.assign(static_cast<std::size_t>(std::max(0, rows_.numItems)), 0);
  for (int item : rows_.items) ++itemCounts_[static_cast<std::size_t>(item)];
  itemSets_.plan(itemCounts_, {}, n, form);
  std::vector<std::uint32_t> filled(itemCounts_.size(), 0);
  for (int t = 0; t < n; ++t) {
    for (int item : rows_.transaction(t)) {
      const auto i = static_cast<std::size_t>(item);
      if (std::uint64_t* bits = itemSets_.bitsetOut(i))
        bits[t >> 6] |= std::uint64_t{1} << (t & 63);
      else
        itemSets_.tidsOut(i)[filled[i]++] = static_cast<std::uint32_t>(t);
    }
  }
}

std::size_t VerticalLayout::bytes() const {
  return rows_.offsets.capacity() * sizeof(std::size_t) + rows_.items.capacity() * sizeof(int) +
         itemCounts_.capacity() * sizeof(std::uint32_t) + itemSets_.bytes();
}

FrequentItemsets mineVertical(const VerticalLayout& layout, std::int64_t minSupport, int threads,
                              const CountSum* sum, const VerticalOptions& options,
                              VerticalTrace* trace) {
  using namespace vertical_detail;
  threads = std::max(1, threads);
  minSupport = std::max<std::int64_t>(1, minSupport);
  const int n = layout.numTransactions();
  const std::size_t words = (static_cast<std::size_t>(n) + 63) / 64;
  FrequentItemsets result;

  // Level 1: every item's count, summed.
  Counts counts(layout.itemCounts().begin(), layout.itemCounts().end());
  if (sum != nullptr) (*sum)(counts);
  std::vector<int> frequent;
  FrequentLevel first{1, {}, {}};
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] < minSupport) continue;
    frequent.push_back(static_cast<int>(i));
    first.add(std::span<const int>(&frequent.back(), 1), counts[i]);
  }
  if (frequent.empty()) return result;
  result.levels.push_back(std::move(first));
  if (frequent.size() < 2) return result;

  // Level 2: every pair of frequent items (the parents are item numbers).
  const std::size_t f = frequent.size();
  PairCounting method = options.pairs;
  if (method == PairCounting::automatic) method = choosePairCounting(layout, frequent, threads);
  if (trace != nullptr) trace->pairs = method;
  counts.assign(f * (f - 1) / 2, 0);
  countPairs(method, layout, frequent, threads, counts);
  Counts local;
  const Counts* own = &sumCounts(sum, counts, local);
  std::vector<Candidate> pairs;
  pairs.reserve(counts.size());
  for (std::size_t i = 0; i < f; ++i) {
    for (std::size_t j = i + 1; j < f; ++j)
      pairs.push_back(
          {static_cast<std::uint32_t>(frequent[i]), static_cast<std::uint32_t>(frequent[j])});
  }
  Level level =
      survivors(2, counts, *own, minSupport, pairs, [&](std::size_t c, std::vector<int>& out) {
        out.push_back(static_cast<int>(pairs[c].a));
        out.push_back(static_cast<int>(pairs[c].b));
      });
  pairs = {};

  // Levels 3 on: join and prune, keep the parents' sets, count.
  SetStore parentSets, levelSets;
  const SetStore* previous = &layout.itemSets();
  while (!level.supports.empty()) {
    const std::size_t k = static_cast<std::size_t>(level.k);
    const std::vector<Candidate> candidates = joinAndPrune(level.items, level.k, threads);
    Level next;
    if (!candidates.empty()) {
      std::vector<std::uint8_t> wanted(level.supports.size(), 0);
      for (const Candidate& c : candidates) wanted[c.a] = wanted[c.b] = 1;
      levelSets.plan(level.local, wanted, n, options.sets);
      parallelChunks(threads, wanted.size(), chunkFor(wanted.size(), threads, 8),
                     [&](std::size_t begin, std::size_t end) {
                       for (std::size_t i = begin; i < end; ++i) {
                         if (wanted[i] == 0) continue;
                         intersectInto(previous->get(level.parents[i].a),
                                       previous->get(level.parents[i].b), words,
                                       levelSets.bitsetOut(i), levelSets.tidsOut(i));
                       }
                     });
      if (trace != nullptr) {
        trace->bitsetSets.push_back(levelSets.bitsetCount());
        trace->tidListSets.push_back(levelSets.tidListCount());
      }
      std::swap(parentSets, levelSets);
      levelSets.clear();
      previous = &parentSets;
      counts.assign(candidates.size(), 0);
      parallelChunks(threads, candidates.size(), chunkFor(candidates.size(), threads),
                     [&](std::size_t begin, std::size_t end) {
                       for (std::size_t c = begin; c < end; ++c)
                         counts[c] = intersectCount(parentSets.get(candidates[c].a),
                                                    parentSets.get(candidates[c].b), words);
                     });
      own = &sumCounts(sum, counts, local);
      next = survivors(level.k + 1, counts, *own, minSupport, candidates,
                       [&](std::size_t c, std::vector<int>& out) {
                         const int* a = level.items.data() + candidates[c].a * k;
                         out.insert(out.end(), a, a + k);
                         out.push_back(level.items[candidates[c].b * k + k - 1]);
                       });
    }
    result.levels.push_back(
        FrequentLevel{level.k, std::move(level.items), std::move(level.supports)});
    level = std::move(next);
  }
  return result;
}

std::unique_ptr<Layout> buildVerticalLayout(const TransactionList& data, int) {
  return std::make_unique<VerticalLayout>(data, SetForm::automatic);
}

FrequentItemsets mineVerticalLayout(const Layout& layout, std::int64_t minSupport, int threads,
                                    const CountSum* sum) {
  const auto* vertical = dynamic_cast<const VerticalLayout*>(&layout);
  if (vertical == nullptr)
    throw std::invalid_argument("vertical: the layout was not built by buildVerticalLayout");
  return mineVertical(*vertical, minSupport, threads, sum);
}
