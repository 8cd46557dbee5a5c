// The itemsets of one size in an ItemsetTable (containers/itemset_table.h):
// records of a fixed number of bytes in one array, whose memcmp order is the
// order of the itemsets, their supports and file lines beside them, and a
// hash index over the records. The table decides the records' width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "containers/packed_numbers.h"

namespace apriori::containers {

// Compares two records of one size byte by byte (memcmp's order, which is
// the order of the itemsets), eight bytes a step. Records of no bytes (the
// empty itemset) are equal, whatever their pointers.
inline int compareRecords(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  for (; n >= 8; n -= 8, a += 8, b += 8) {
    std::uint64_t x;
    std::uint64_t y;
    __builtin_memcpy(&x, a, 8);
    __builtin_memcpy(&y, b, 8);
    if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
  }
  for (; n > 0; --n, ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}

struct ItemsetRecords {
  std::vector<std::uint8_t> items;  // count() records of `stride` bytes
  PackedNumbers supports;
  PackedNumbers lines;
  bool distinct = true;  // strictly ascending as added: no repeats

  std::size_t count() const { return supports.size(); }

  // Ascending records of `stride` bytes; equal ones keep their order. Cheap
  // when already sorted.
  void sort(std::size_t stride);
  // Keeps the records at `keep` (ascending positions), the others gone.
  void keepOnly(std::span<const std::uint32_t> keep, std::size_t stride);
  // Where the record `key` sits, the first of equal ones: through the index
  // when there is one, by binary search when `sorted`, else by a scan.
  std::optional<std::size_t> search(const std::uint8_t* key, std::size_t stride, bool sorted) const;
  // The hash index (about 8 bytes a record) that makes search() one or two
  // probes; it holds positions, so any change of the records drops it.
  void buildIndex(std::size_t stride);
  void dropIndex() { index_ = {}; }
  // Heap bytes held.
  std::size_t bytes() const;

 private:
  std::vector<std::uint32_t> index_;  // hash slots: 1 + position, 0 when empty
};

}  // namespace apriori::containers
