// Puts the items of each itemset a design delivers in ascending order, for
// FlatReceiver (designs deliver them in an order of their own; eclat: by its
// ranks). The items that may occur at all (a mining's frequent items) are
// numbered 0, 1, ... in ascending order; when there are at most 256 of
// them, an itemset becomes the bits of a mask of 1, 2 or 4 words over those
// numbers, read back lowest first: a few instructions per item and no branch
// on their order. With at most 64 and item ids below 256, one AVX-512
// instruction reads the mask back (VPCOMPRESSB, where the processor has it).
// Anything else (more items, an item not expected, a repeat) is sorted by
// insertion, which is fast for the few items an itemset of many has.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class ItemsetSorter {
 public:
  // sort() writes up to this many values past an itemset's end.
  static constexpr std::size_t kSlack = 16;

  // No item expected: every itemset is sorted by insertion.
  ItemsetSorter();
  // mayOccur[i] != 0: item i may occur in an itemset.
  explicit ItemsetSorter(std::span<const std::uint8_t> mayOccur);

  // Writes the items of `itemset` ascending to out[0, itemset.size()), and
  // may scribble on the kSlack values after them. Repeated items stay
  // repeated.
  void sort(std::span<const int> itemset, std::int32_t* out) const;

  // How itemsets are sorted: 1, 2 or 4 words of mask, or 0 (insertion);
  // `compress` when the AVX-512 read-back is used.
  int words() const { return words_; }
  bool compress() const { return compress_; }

 private:
  template <int W>
  bool byMask(std::span<const int> itemset, std::int32_t* out) const;
  bool byCompress(std::span<const int> itemset, std::int32_t* out) const;

  static constexpr std::uint16_t kAbsent = 0xFFFF;
  std::vector<std::uint16_t> code_;  // item id -> its number, kAbsent when not expected
  std::vector<std::int32_t> item_;   // number -> item id
  alignas(64) std::array<std::uint8_t, 64> itemBytes_{};  // item_ as bytes, for compress_
  int words_ = 0;
  bool compress_ = false;
};
