#include "itemset_sorter.h"

#include <bit>

namespace {

int maskWords(std::int64_t items) {
  if (items <= 64) return 1;
  if (items <= 128) return 2;
  if (items <= 256) return 4;
  return 0;
}

// False, with out partly written, for an item outside [0, 64 W) or a repeat.
template <int W>
bool byMask(std::span<const int> itemset, std::int32_t* out) {
  std::uint64_t mask[W] = {};
  unsigned all = 0;
  for (const int item : itemset) {
    const auto u = static_cast<unsigned>(item);
    all |= u;
    const std::uint64_t bit = std::uint64_t{1} << (u & 63);
    // Every word in turn, so that the words stay in registers: an indexed
    // store would chain each item to the one before through memory.
    for (unsigned w = 0; w < W; ++w) mask[w] |= (u >> 6) == w ? bit : 0;
  }
  // W is a power of two: every item is below 64 W when their union is.
  if (all >= 64u * W) return false;
  std::int32_t* at = out;
  for (int w = 0; w < W; ++w) {
    for (std::uint64_t bits = mask[w]; bits != 0; bits &= bits - 1) {
      *at++ = static_cast<std::int32_t>(64 * w + std::countr_zero(bits));
    }
  }
  return at == out + itemset.size();
}

void insertionSort(std::span<const int> itemset, std::int32_t* out) {
  for (std::size_t i = 0; i < itemset.size(); ++i) {
    const std::int32_t item = itemset[i];
    std::size_t j = i;
    for (; j > 0 && out[j - 1] > item; --j) out[j] = out[j - 1];
    out[j] = item;
  }
}

}  // namespace

ItemsetSorter::ItemsetSorter(std::int64_t items) : words_(maskWords(items)) {}

void ItemsetSorter::sort(std::span<const int> itemset, std::int32_t* out) const {
  bool sorted = false;
  switch (words_) {
    case 1:
      sorted = byMask<1>(itemset, out);
      break;
    case 2:
      sorted = byMask<2>(itemset, out);
      break;
    case 4:
      sorted = byMask<4>(itemset, out);
      break;
    default:
      break;
  }
  if (!sorted) insertionSort(itemset, out);
}
