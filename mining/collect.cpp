/*
 * Keeps mined itemsets in memory, either whole or as counts per size with a fingerprint. Each
 * receiver owns a list of parts, and split adds new ones under the mutex, while a part's add takes
 * no lock and so must have one writer at a time. The reading methods combine the parts by sums or
 * by sorting, so the way the work was split does not show in the result. Their lock guards the
 * list of parts and not a running add, so they belong after mining.
 */
#include "mining/collect.h"

#include <algorithm>
#include <numeric>

namespace {

// SplitMix64's finaliser: a well-mixed 64-bit value per input.
std::uint64_t mix64(std::uint64_t x) {
  // Adding the constant first keeps an input of 0 from mixing to 0. Unsigned arithmetic wraps, and
  // each step can be undone, so different inputs give different values.
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// An itemset's share of the fingerprint: the items enter through a sum, so
// their order does not matter; the shares of all itemsets are summed too.
std::uint64_t itemsetPrint(std::span<const int> items, std::int64_t support) {
  // The sum makes {1, 2} and {2, 1} equal. Size and support are mixed in separately, so the same
  // items with another support give another print.
  std::uint64_t sum = 0;
  for (int item : items) sum += mix64(static_cast<std::uint64_t>(item) + 1);
  return mix64(sum ^ mix64(items.size() * 0x100000001b3ull) ^
               mix64(static_cast<std::uint64_t>(support) + 0x51ed27u));
}

}  // namespace

// ---------------------------------------------------------------------------
// CollectingReceiver

struct CountingReceiver::Tally final : ItemsetReceiver::Part {
  explicit Tally(bool fingerprint = true) : fingerprint(fingerprint) {}

  std::vector<std::uint64_t> bySize;
  std::uint64_t print = 0;
  bool fingerprint;

  void add(std::span<const int> itemset, std::int64_t support) override {
    // Grows to the largest size seen: a first itemset of 3 items makes three entries and raises
    // the last. An empty itemset has no entry, but still enters the fingerprint.
    if (bySize.size() < itemset.size()) bySize.resize(itemset.size(), 0);
    if (!itemset.empty()) ++bySize[itemset.size() - 1];
    // Added rather than combined by XOR, so an itemset delivered twice changes the total instead
    // of cancelling out.
    if (fingerprint) print += itemsetPrint(itemset, support);
  }
};

// Itemsets lie end to end in `items`, and `sizes` tells where each one stops: {3, 1} then {2} is
// stored as 3, 1, 2 with sizes 2, 1. The three arrays must grow together, since result() walks
// them in step.
struct CollectingReceiver::Bin final : ItemsetReceiver::Part {
  std::vector<int> items;
  std::vector<std::uint32_t> sizes;
  std::vector<std::int64_t> supports;
  CountingReceiver::Tally tally;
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
    // Parts are held by pointer, so those already handed out stay where they are when the list
    // grows.
    bins_.push_back(std::make_unique<Bin>());
    parts.push_back(bins_.back().get());
  }
  return parts;
}

void CollectingReceiver::close(Part& part) {
  const std::lock_guard lock(mutex_);
  static_cast<Bin&>(part).closed = true;
}

bool CollectingReceiver::allClosed() const {
  const std::lock_guard lock(mutex_);
  // The bin made in the constructor counts as well, so this is false until the first part has also
  // been closed.
  return std::all_of(bins_.begin(), bins_.end(), [](const auto& bin) { return bin->closed; });
}

std::vector<std::uint64_t> CollectingReceiver::countsBySize() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::uint64_t> counts;
  for (const auto& bin : bins_) {
    const auto& bySize = bin->tally.bySize;
    if (counts.size() < bySize.size()) counts.resize(bySize.size(), 0);
    for (std::size_t k = 0; k < bySize.size(); ++k) counts[k] += bySize[k];
  }
  while (!counts.empty() && counts.back() == 0) counts.pop_back();
  return counts;
}

std::uint64_t CollectingReceiver::fingerprint() const {
  const std::lock_guard lock(mutex_);
  std::uint64_t print = 0;
  for (const auto& bin : bins_) print += bin->tally.print;
  return print;
}

// Copies out of the bins and leaves them unchanged, so for a while the itemsets are held twice.
// Repeated itemsets are kept, ordered by support.
FrequentItemsets CollectingReceiver::result() const {
  const std::lock_guard lock(mutex_);
  // Per size: the sorted itemsets with their supports, then one sort per level.
  std::vector<std::vector<std::pair<std::vector<int>, std::int64_t>>> bySize;
  for (const auto& bin : bins_) {
    // Start of the current itemset in the flat array, moved on by each size in turn.
    std::size_t at = 0;
    for (std::size_t i = 0; i < bin->sizes.size(); ++i) {
      const std::size_t size = bin->sizes[i];
      std::vector<int> itemset(bin->items.begin() + static_cast<std::ptrdiff_t>(at),
                               bin->items.begin() + static_cast<std::ptrdiff_t>(at + size));
      at += size;
      std::sort(itemset.begin(), itemset.end());
      if (bySize.size() < size + 1) bySize.resize(size + 1);
      bySize[size].emplace_back(std::move(itemset), bin->supports[i]);
    }
  }
  FrequentItemsets result;
  // Slot 0 would hold empty itemsets and is passed over. A size with no itemsets below the largest
  // still gets an empty level, so levels[k - 1] is the level of size k.
  for (std::size_t size = 1; size < bySize.size(); ++size) {
    auto& list = bySize[size];
    std::sort(list.begin(), list.end());
    FrequentLevel level;
    level.size = static_cast<int>(size);
    for (const auto& [items, support] : list) level.add(items, support);
    result.levels.push_back(std::move(level));
  }
  return result;
}

// ---------------------------------------------------------------------------
// CountingReceiver

CountingReceiver::CountingReceiver(bool fingerprint) : fingerprint_(fingerprint) {
  tallies_.push_back(std::make_unique<Tally>(fingerprint));
}
CountingReceiver::~CountingReceiver() = default;

ItemsetReceiver::Part& CountingReceiver::first() { return *tallies_.front(); }

std::vector<ItemsetReceiver::Part*> CountingReceiver::split(Part&, std::size_t n) {
  std::vector<Part*> parts;
  const std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < n; ++i) {
    // New parts take over the receiver's setting, so without fingerprints no part hashes anything
    // and fingerprint() returns 0.
    tallies_.push_back(std::make_unique<Tally>(fingerprint_));
    parts.push_back(tallies_.back().get());
  }
  return parts;
}

std::vector<std::uint64_t> CountingReceiver::countsBySize() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::uint64_t> counts;
  for (const auto& tally : tallies_) {
    if (counts.size() < tally->bySize.size()) counts.resize(tally->bySize.size(), 0);
    for (std::size_t k = 0; k < tally->bySize.size(); ++k) counts[k] += tally->bySize[k];
  }
  while (!counts.empty() && counts.back() == 0) counts.pop_back();
  return counts;
}

std::uint64_t CountingReceiver::total() const {
  // countsBySize takes the mutex itself; locking here as well would lock it twice from one thread,
  // which std::mutex does not allow.
  const std::vector<std::uint64_t> counts = countsBySize();
  // The start value sets the type of the sum; a plain 0 would add up in int.
  return std::accumulate(counts.begin(), counts.end(), std::uint64_t{0});
}

std::uint64_t CountingReceiver::fingerprint() const {
  const std::lock_guard lock(mutex_);
  std::uint64_t print = 0;
  for (const auto& tally : tallies_) print += tally->print;
  return print;
}

// Uses the same share per itemset as the receivers, so a stored result can be compared with a run
// that kept only its tallies.
std::uint64_t fingerprintOf(const FrequentItemsets& result) {
  std::uint64_t print = 0;
  for (const FrequentLevel& level : result.levels) {
    for (std::size_t i = 0; i < level.count(); ++i) {
      print += itemsetPrint(level.itemset(i), level.supports[i]);
    }
  }
  return print;
}

FrequentItemsets mineToResult(const Design& design, const TransactionList& data,
                              const MineParams& params) {
  const std::unique_ptr<Miner> miner = design.prepare(data, params.threads);
  CollectingReceiver receiver;
  miner->mine(params, receiver);
  // The result holds its own copies, so it stays valid after the receiver and the miner are
  // destroyed here.
  return receiver.result();
}
