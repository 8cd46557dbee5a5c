/*
 * Keeps each delivered itemset in memory, in one bin per part, and puts them in order only when
 * the result is asked for. A part appends to its own bin without taking the mutex, which guards
 * the list of bins and their closed flags but not an append in progress. Counts, fingerprint and
 * result must therefore be read after the last add.
 */
#include "mining/collect.h"

#include <algorithm>

namespace apriori::mining {

// Itemsets lie end to end in items, and sizes tells them apart: {3, 1} then {5} gives items 3, 1,
// 5 and sizes 2, 1. No offsets are kept, so a reader has to walk from the start.
struct CollectingReceiver::Bin final : ItemsetReceiver::Part {
  std::vector<int> items;
  std::vector<std::uint32_t> sizes;
  std::vector<std::int64_t> supports;
  CountingReceiver::Tally tally{nullptr, true};
  bool closed = false;

  void add(std::span<const int> itemset, std::int64_t support) override {
    items.insert(items.end(), itemset.begin(), itemset.end());
    sizes.push_back(static_cast<std::uint32_t>(itemset.size()));
    supports.push_back(support);
    tally.add(itemset, support);
  }
};

CollectingReceiver::CollectingReceiver() { bins_.push_back(std::make_unique<Bin>()); }
CollectingReceiver::~CollectingReceiver() = default;

ItemsetReceiver::Part& CollectingReceiver::first() { return *bins_.front(); }

std::vector<ItemsetReceiver::Part*> CollectingReceiver::split(Part&, std::size_t n) {
  // The canonical result is sorted, so the parts' order does not matter here.
  std::vector<Part*> parts;
  const std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < n; ++i) {
    // Held by pointer, so parts already handed out stay valid when the vector reallocates.
    bins_.push_back(std::make_unique<Bin>());
    parts.push_back(bins_.back().get());
  }
  return parts;
}

void CollectingReceiver::close(Part& part) {
  const std::lock_guard lock(mutex_);
  // The cast holds only for parts that came from first or split of this class.
  static_cast<Bin&>(part).closed = true;
}

bool CollectingReceiver::allClosed() const {
  const std::lock_guard lock(mutex_);
  return std::all_of(bins_.begin(), bins_.end(), [](const auto& bin) { return bin->closed; });
}

std::vector<std::uint64_t> CollectingReceiver::countsBySize() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::uint64_t> counts;
  for (const auto& bin : bins_) bin->tally.addCounts(counts);
  return withoutTrailingZeros(std::move(counts));
}

std::uint64_t CollectingReceiver::fingerprint() const {
  const std::lock_guard lock(mutex_);
  std::uint64_t print = 0;
  for (const auto& bin : bins_) print += bin->tally.print;
  return print;
}

FrequentItemsets CollectingReceiver::result() const {
  const std::lock_guard lock(mutex_);
  // Per size: the sorted itemsets with their supports, then one sort per level.
  std::vector<std::vector<std::pair<std::vector<int>, std::int64_t>>> bySize;
  for (const auto& bin : bins_) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < bin->sizes.size(); ++i) {
      const std::size_t size = bin->sizes[i];
      std::vector<int> itemset(bin->items.begin() + static_cast<std::ptrdiff_t>(at),
                               bin->items.begin() + static_cast<std::ptrdiff_t>(at + size));
      at += size;
      std::sort(itemset.begin(), itemset.end());
      // Indexed by size itself, so slot 0 would hold empty itemsets; the loop below starts at 1
      // and leaves them out.
      if (bySize.size() < size + 1) bySize.resize(size + 1);
      bySize[size].emplace_back(std::move(itemset), bin->supports[i]);
    }
  }
  FrequentItemsets result;
  for (std::size_t size = 1; size < bySize.size(); ++size) {
    auto& list = bySize[size];
    // Pairs compare by items, then by support, so an itemset delivered twice stays in the list
    // twice, side by side.
    std::sort(list.begin(), list.end());
    FrequentLevel level;
    level.size = static_cast<int>(size);
    for (const auto& [items, support] : list) level.add(items, support);
    result.levels.push_back(std::move(level));
  }
  return result;
}

FrequentItemsets mineToResult(const Design& design, const data::TransactionList& data,
                              const MineParams& params) {
  const std::unique_ptr<Miner> miner = design.prepare(data, params.threads);
  CollectingReceiver receiver;
  miner->mine(params, receiver);
  return receiver.result();
}

}  // namespace apriori::mining
