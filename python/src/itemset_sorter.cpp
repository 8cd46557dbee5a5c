/*
 * Builds the numbering that turns an itemset into a bit mask, and sorts by reading the set bits
 * back in order. The constructor fixes the mask width once; sort then tries the quickest method
 * that width allows and falls back to insertion when an item has no number or is repeated.
 */
#include "itemset_sorter.h"

namespace apriori::python {

namespace {

// Item ids beyond this get no entry in the table of numbers (they are
// sorted by insertion): the table stays small for data of millions of columns.
constexpr std::size_t kMaxTable = std::size_t{1} << 20;

void insertionSort(std::span<const int> itemset, std::int32_t* out) {
  for (std::size_t i = 0; i < itemset.size(); ++i) {
    const std::int32_t item = itemset[i];
    std::size_t j = i;
    for (; j > 0 && out[j - 1] > item; --j) out[j] = out[j - 1];
    out[j] = item;
  }
}

bool canCompress() {
#ifdef APRIORI_COMPRESS
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2");
#else
  return false;
#endif
}

}  // namespace

ItemsetSorter::ItemsetSorter() = default;

ItemsetSorter::ItemsetSorter(std::span<const std::uint8_t> mayOccur) {
  std::size_t size = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < mayOccur.size() && i < kMaxTable; ++i) {
    if (mayOccur[i] != 0) {
      size = i + 1;
      ++count;
    }
  }
  if (count == 0 || count > 256) return;
  // With items 3, 7 and 9 expected, code_ has 10 entries, code_[7] is 1 and item_[1] is 7; the
  // itemset 9, 3 becomes the mask 101 and reads back as 3, 9.
  code_.assign(size, kAbsent);
  for (std::size_t i = 0; i < size; ++i) {
    if (mayOccur[i] == 0) continue;
    code_[i] = static_cast<std::uint16_t>(item_.size());
    item_.push_back(static_cast<std::int32_t>(i));
  }
  words_ = count <= 64 ? 1 : count <= 128 ? 2 : 4;
  // Ids must fit in a byte, because the read-back takes them from itemBytes_.
  if (words_ == 1 && size <= 256 && canCompress()) {
    compress_ = true;
    for (std::size_t n = 0; n < item_.size(); ++n) {
      itemBytes_[n] = static_cast<std::uint8_t>(item_[n]);
    }
  }
}

void ItemsetSorter::sort(std::span<const int> itemset, std::int32_t* out) const {
  bool sorted = false;
  switch (words_) {
    case 1:
#ifdef APRIORI_COMPRESS
      if (compress_ && compressed(itemset, out)) return;
#endif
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
  // Starts again from itemset, so whatever a failed attempt left in out is overwritten.
  if (!sorted) insertionSort(itemset, out);
}

// False, with out partly written, for an item not expected or a repeat.
template <int W>
bool ItemsetSorter::byMask(std::span<const int> itemset, std::int32_t* out) const {
  std::uint64_t mask[W];
  if (!maskOf<W>(itemset, mask)) return false;
  std::int32_t* at = out;
  for (unsigned w = 0; w < W; ++w) {
    for (std::uint64_t bits = mask[w]; bits != 0; bits &= bits - 1) {
      *at++ = item_[64 * w + static_cast<unsigned>(std::countr_zero(bits))];
    }
  }
  // A repeat sets the same bit twice: 5, 5 writes one value where two are due, so the result is
  // false.
  return at == out + itemset.size();
}

}  // namespace apriori::python
