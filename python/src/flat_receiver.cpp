#include "flat_receiver.h"

#include <algorithm>

struct FlatReceiver::Bin final : ItemsetReceiver::Part {
  Arrays arrays;  // offsets without the leading 0, counted from this bin's start
  std::list<Bin>::iterator self;

  void add(std::span<const int> itemset, std::int64_t support) override {
    std::int32_t* at = arrays.items.extend(itemset.size());
    // Insertion sort: a few items, in the design's order (by its ranks).
    for (std::size_t i = 0; i < itemset.size(); ++i) {
      const std::int32_t item = itemset[i];
      std::size_t j = i;
      for (; j > 0 && at[j - 1] > item; --j) at[j] = at[j - 1];
      at[j] = item;
    }
    arrays.offsets.push_back(static_cast<std::int64_t>(arrays.items.size()));
    arrays.counts.push_back(support);
  }
};

FlatReceiver::FlatReceiver() {
  bins_.emplace_back();
  bins_.back().self = bins_.begin();
}

FlatReceiver::~FlatReceiver() = default;

ItemsetReceiver::Part& FlatReceiver::first() { return bins_.front(); }

std::vector<ItemsetReceiver::Part*> FlatReceiver::split(Part& at, std::size_t n) {
  std::vector<Part*> parts;
  const std::lock_guard lock(mutex_);
  const auto where = std::next(static_cast<Bin&>(at).self);
  for (std::size_t i = 0; i < n; ++i) {
    const auto bin = bins_.emplace(where);
    bin->self = bin;
    parts.push_back(&*bin);
  }
  return parts;
}

FlatReceiver::Arrays FlatReceiver::take() {
  const std::lock_guard lock(mutex_);
  Arrays out;
  std::size_t sets = 0;
  std::size_t cells = 0;
  std::size_t filled = 0;
  for (const Bin& bin : bins_) {
    sets += bin.arrays.counts.size();
    cells += bin.arrays.items.size();
    filled += bin.arrays.counts.size() != 0;
  }
  if (filled <= 1) {
    // One part holds everything (one thread): its blocks as they are.
    for (Bin& bin : bins_) {
      if (bin.arrays.counts.size() == 0 && filled == 1) continue;
      out.items = std::move(bin.arrays.items);
      out.counts = std::move(bin.arrays.counts);
      *out.offsets.extend(1) = 0;
      // The leading 0 goes in front: one move of the ends.
      const std::size_t n = bin.arrays.offsets.size();
      std::int64_t* ends = out.offsets.extend(n);
      std::copy(bin.arrays.offsets.data(), bin.arrays.offsets.data() + n, ends);
      break;
    }
  } else {
    std::int64_t* offsets = out.offsets.extend(sets + 1);
    std::int32_t* items = out.items.extend(cells);
    std::int64_t* counts = out.counts.extend(sets);
    *offsets++ = 0;
    std::int64_t base = 0;
    for (const Bin& bin : bins_) {
      const std::size_t n = bin.arrays.counts.size();
      for (std::size_t i = 0; i < n; ++i) *offsets++ = base + bin.arrays.offsets[i];
      items = std::copy(bin.arrays.items.data(), bin.arrays.items.data() + bin.arrays.items.size(),
                        items);
      counts = std::copy(bin.arrays.counts.data(), bin.arrays.counts.data() + n, counts);
      base += static_cast<std::int64_t>(bin.arrays.items.size());
    }
  }
  bins_.clear();
  bins_.emplace_back();
  bins_.back().self = bins_.begin();
  return out;
}
