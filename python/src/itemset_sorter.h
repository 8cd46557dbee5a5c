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
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define APRIORI_COMPRESS 1
// What ItemsetSorter::compressed() needs: a caller whose own target has it
// can inline the read-back (FlatReceiver's parts do).
#define APRIORI_COMPRESS_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2")))
#endif

namespace apriori::python {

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

#ifdef APRIORI_COMPRESS
  // The AVX-512 way alone, for callers that checked compress(): the mask of
  // up to 16 items built by maskOf<1>, as byMask<1> has it; VPCOMPRESSB then picks the ids of
  // its set bits out of itemBytes_, in order, and they go out widened to 32
  // bits in one store of 16 values. False (nothing sorted) for more items,
  // an item not expected or a repeat.
  APRIORI_COMPRESS_TARGET bool compressed(std::span<const int> itemset, std::int32_t* out) const {
    std::uint64_t mask[1];
    if (itemset.size() > 16 || !maskOf<1>(itemset, mask) ||
        static_cast<std::size_t>(std::popcount(mask[0])) != itemset.size()) {
      return false;
    }
    const __m512i ids = _mm512_maskz_compress_epi8(mask[0], _mm512_loadu_si512(itemBytes_.data()));
    // The zero-masking forms: GCC 12 warns of the "undefined" source
    // operand of the plain ones.
    const __m128i low = _mm512_maskz_extracti32x4_epi32(0xF, ids, 0);
    _mm512_storeu_si512(out, _mm512_maskz_cvtepu8_epi32(0xFFFF, low));
    return true;
  }
#endif

 private:
  template <int W>
  bool byMask(std::span<const int> itemset, std::int32_t* out) const;

  // The itemset as a mask of W words over the items' numbers, each word
  // built in a register; false for an item not expected. Inlined into
  // compressed(), whose target is wider.
  template <int W>
  [[gnu::always_inline]] bool maskOf(std::span<const int> itemset, std::uint64_t (&mask)[W]) const {
    unsigned all = 0;
    const std::uint16_t* code = code_.data();
    const std::size_t size = code_.size();
    for (unsigned w = 0; w < W; ++w) mask[w] = 0;
    for (const int item : itemset) {
      const auto u = static_cast<unsigned>(item);
      const unsigned c = u < size ? code[u] : kAbsent;
      all |= c;
      const std::uint64_t bit = std::uint64_t{1} << (c & 63);
      // Every word in turn, so that the words stay in registers: an indexed
      // store would chain each item to the one before through memory.
      for (unsigned w = 0; w < W; ++w) mask[w] |= (c >> 6) == w ? bit : 0;
    }
    // W is a power of two: every number is below 64 W when their union is.
    return all < 64u * W;
  }

  static constexpr std::uint16_t kAbsent = 0xFFFF;
  std::vector<std::uint16_t> code_;  // item id -> its number, kAbsent when not expected
  std::vector<std::int32_t> item_;   // number -> item id
  alignas(64) std::array<std::uint8_t, 64> itemBytes_{};  // item_ as bytes, for compress_
  int words_ = 0;
  bool compress_ = false;
};

}  // namespace apriori::python
