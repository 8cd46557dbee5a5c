// Itemsets with their supports, packed for millions of them: no heap object
// per itemset. Itemsets are filed by size; the itemsets of one size are one
// flat byte array of item numbers, each written big-endian in the narrowest
// width (1, 2 or 4 bytes) that holds the largest item, so that comparing two
// itemsets of one size is one memcmp. Supports and file lines sit beside them
// in the narrowest of 1, 2, 4 or 8 bytes that holds every value so far.
//
// Filling is single-threaded; afterwards every const member may be called
// from any number of threads at once. Lookups are binary searches once
// sort() has run (a scan before); buildIndex() adds a hash index that makes
// them constant time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "containers/itemset_records.h"

namespace apriori::containers {

class ItemsetTable {
 public:
  // The itemsets of one size, read-only, for walking them quickly.
  struct Level {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;   // items per itemset
    std::size_t count = 0;  // itemsets
    unsigned width = 1;     // bytes per item

    std::size_t stride() const { return size * width; }
    const std::uint8_t* record(std::size_t i) const { return bytes + i * stride(); }
    int item(std::size_t i, std::size_t j) const { return decode(record(i) + j * width, width); }
    void items(std::size_t i, int* out) const {
      const std::uint8_t* at = record(i);
      for (std::size_t j = 0; j < size; ++j) out[j] = decode(at + j * width, width);
    }
    static int decode(const std::uint8_t* at, unsigned width) {
      switch (width) {
        case 1:
          return at[0];
        case 2:
          return (at[0] << 8) | at[1];
        default:
          return static_cast<int>((std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
                                  (std::uint32_t{at[2]} << 8) | at[3]);
      }
    }
  };

  // Items may be any number from 0 to INT_MAX; the width grows as needed.
  ItemsetTable() = default;
  // Every item will lie in [0, itemBound): the width is chosen once.
  explicit ItemsetTable(std::int64_t itemBound);

  // Files an itemset: items ascending, distinct, from 0 to INT_MAX (the
  // caller's duty; checked only in debug builds). `line` is where it was read
  // (0: not read from a file). Throws std::length_error beyond 2^32 - 2
  // itemsets of one size, std::bad_alloc when memory runs out.
  void add(std::span<const int> items, std::int64_t support, std::int64_t line = 0);
  // Appends every itemset of `other`, in its order.
  void append(const ItemsetTable& other);

  std::size_t size() const { return total_; }
  // One more than the largest itemset size held (0 when empty).
  std::size_t levels() const { return levels_.size(); }
  std::size_t count(std::size_t k) const { return k < levels_.size() ? levels_[k].count() : 0; }
  // The largest item held, or -1.
  int maxItem() const { return maxItem_; }
  unsigned itemWidth() const { return width_; }
  Level level(std::size_t k) const {
    if (k >= levels_.size()) return Level{nullptr, k, 0, width_};
    return Level{levels_[k].items.data(), k, levels_[k].count(), width_};
  }

  std::int64_t support(std::size_t k, std::size_t i) const {
    return static_cast<std::int64_t>(levels_[k].supports[i]);
  }
  std::int64_t line(std::size_t k, std::size_t i) const {
    return static_cast<std::int64_t>(levels_[k].lines[i]);
  }
  void items(std::size_t k, std::size_t i, std::vector<int>& out) const;

  // Each size in ascending lexicographic order; equal itemsets keep the order
  // they were added in. Cheap when already sorted.
  void sort();
  bool sorted() const { return sorted_; }
  // After sort(): removes every itemset equal to the one before it, first
  // calling repeat(k, first, again) with the positions (before removal) of
  // the first such itemset of size k and of the repeat.
  void dropRepeats(
      const std::function<void(std::size_t k, std::size_t first, std::size_t again)>& repeat);
  // Removes every itemset for which drop(k, i) is true (i: its position
  // before removal), keeping the order of the others.
  void dropIf(const std::function<bool(std::size_t k, std::size_t i)>& drop);

  // Where an itemset (items ascending) sits in its size, the first of equal
  // ones; nothing when absent. A scan of its size until sort() has run.
  std::optional<std::size_t> find(std::span<const int> items) const;
  // The support of an itemset (items ascending); nothing when absent.
  std::optional<std::int64_t> supportOf(std::span<const int> items) const;
  // A hash index over every size (about 8 bytes an itemset) so that find()
  // costs one or two probes; sorts first. Dropped by add().
  void buildIndex();

  // f(items, support, line) for every itemset, by size, in table order.
  template <class F>
  void forEach(F&& f) const {
    std::vector<int> items;
    for (std::size_t k = 0; k < levels_.size(); ++k) {
      for (std::size_t i = 0; i < levels_[k].count(); ++i) {
        this->items(k, i, items);
        f(std::span<const int>(items), support(k, i), line(k, i));
      }
    }
  }

  // Heap bytes held.
  std::size_t bytes() const;

 private:
  static unsigned widthFor(std::int64_t largest);
  void widen(unsigned width);
  // Writes `items` in this table's width; false when some item does not fit it.
  bool encode(std::span<const int> items, std::uint8_t* out) const;
  // The itemsets of size k at `keep` (ascending positions), the others gone.
  void keepOnly(std::size_t k, std::span<const std::uint32_t> keep);

  std::vector<ItemsetRecords> levels_;  // levels_[k]: the itemsets of size k
  unsigned width_ = 1;
  bool sorted_ = true;
  bool indexed_ = false;
  int maxItem_ = -1;
  std::size_t total_ = 0;
};

}  // namespace apriori::containers
