// Puts the items of each itemset a design delivers in ascending order, for
// FlatReceiver (designs deliver them in an order of their own; eclat: by its
// ranks). With at most 256 items, as the bits of a mask of 1, 2 or 4 words
// read back lowest first: a few instructions per item, nothing that depends
// on their order. With more items, or an item outside the range given, by
// insertion, which is fast for the few items an itemset of many has.
#pragma once

#include <cstdint>
#include <span>

class ItemsetSorter {
 public:
  // Item ids are expected in [0, items); others are sorted all the same.
  explicit ItemsetSorter(std::int64_t items);

  // Writes the items of `itemset` ascending to out[0, itemset.size()).
  // Repeated items stay repeated.
  void sort(std::span<const int> itemset, std::int32_t* out) const;

 private:
  int words_;  // 64-bit words of a mask: 1, 2, 4, or 0 for none
};
