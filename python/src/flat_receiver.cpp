#include "flat_receiver.h"

#include <algorithm>

struct FlatReceiver::Bin final : ItemsetReceiver::Part {
  explicit Bin(const ItemsetSorter& sorter) : sorter(sorter) {}

  // This bin's itemsets, offsets from its own start: empty, or a 0 and
  // then one end per itemset.
  Arrays arrays;
  const ItemsetSorter& sorter;
  std::list<Bin>::iterator self;

  std::size_t sets() const { return arrays.counts.size(); }

  void add(std::span<const int> itemset, std::int64_t support) override {
    sorter.sort(itemset, arrays.items.extend(itemset.size(), ItemsetSorter::kSlack));
    if (arrays.offsets.empty()) arrays.offsets.push_back(0);
    arrays.offsets.push_back(static_cast<std::int64_t>(arrays.items.size()));
    arrays.counts.push_back(support);
  }
};

FlatReceiver::FlatReceiver(int threads) : threads_(std::max(1, threads)) { addBin(bins_.end()); }

void FlatReceiver::expectItems(std::span<const std::uint8_t> mayOccur) {
  sorter_ = ItemsetSorter(mayOccur);
}

FlatReceiver::~FlatReceiver() = default;

void FlatReceiver::addBin(std::list<Bin>::iterator where) {
  const auto bin = bins_.emplace(where, sorter_);
  bin->self = bin;
}

ItemsetReceiver::Part& FlatReceiver::first() { return bins_.front(); }

std::vector<ItemsetReceiver::Part*> FlatReceiver::split(Part& at, std::size_t n) {
  std::vector<Part*> parts;
  parts.reserve(n);
  const std::lock_guard lock(mutex_);
  const auto where = std::next(static_cast<Bin&>(at).self);
  for (std::size_t i = 0; i < n; ++i) {
    addBin(where);
    parts.push_back(&*std::prev(where));
  }
  return parts;
}

FlatReceiver::Arrays FlatReceiver::take() {
  const std::lock_guard lock(mutex_);
  std::vector<Bin*> filled;
  for (Bin& bin : bins_) {
    if (bin.sets() != 0) filled.push_back(&bin);
  }
  Arrays out;
  if (filled.size() <= 1) {
    // One part holds everything: its arrays are the result.
    if (filled.empty()) {
      out.offsets.push_back(0);
    } else {
      out = std::move(filled.front()->arrays);
    }
  } else {
    // Where each bin's itemsets and items start in the result.
    std::vector<std::size_t> setAt(filled.size() + 1, 0);
    std::vector<std::size_t> itemAt(filled.size() + 1, 0);
    for (std::size_t b = 0; b < filled.size(); ++b) {
      setAt[b + 1] = setAt[b] + filled[b]->sets();
      itemAt[b + 1] = itemAt[b] + filled[b]->arrays.items.size();
    }
    out.offsets.reserve(setAt.back() + 1);
    out.items.reserve(itemAt.back());
    out.counts.reserve(setAt.back());
    std::int64_t* offsets = out.offsets.extend(setAt.back() + 1);
    std::int32_t* items = out.items.extend(itemAt.back());
    std::int64_t* counts = out.counts.extend(setAt.back());
    offsets[setAt.back()] = static_cast<std::int64_t>(itemAt.back());
    const auto bins = static_cast<std::int64_t>(filled.size());
    // Each bin's copy is independent of the others'; the largest decide.
#pragma omp parallel for num_threads(threads_) schedule(dynamic, 1) if (threads_ > 1)
    for (std::int64_t b = 0; b < bins; ++b) {
      const auto at = static_cast<std::size_t>(b);
      const Arrays& from = filled[at]->arrays;
      const std::size_t n = from.counts.size();
      const auto base = static_cast<std::int64_t>(itemAt[at]);
      for (std::size_t i = 0; i < n; ++i) offsets[setAt[at] + i] = base + from.offsets[i];
      std::copy_n(from.items.data(), from.items.size(), items + itemAt[at]);
      std::copy_n(from.counts.data(), n, counts + setAt[at]);
    }
  }
  out.offsets.shrinkToFit();
  out.items.shrinkToFit();
  out.counts.shrinkToFit();
  bins_.clear();
  addBin(bins_.end());
  return out;
}
