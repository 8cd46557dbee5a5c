/*
 * Plans, reads and intersects transaction sets held as bitsets or tid lists. SetStore first lays
 * all sets out in two shared blocks, then hands out write pointers and read views into them. The
 * free intersection functions pick a path by the forms of their two inputs: word-wise AND, bit
 * probes, or a merge of two lists. IntersectionCounter sends anything involving a bitset to those
 * functions and handles list pairs itself, through a scratch bitset that stays loaded between
 * calls.
 */
#include "mining/designs/vertical_sets.h"

#include <algorithm>
#include <bit>

#include "mining/designs/popcount.h"

namespace apriori::mining {

// The widening to 64 bits keeps count * 32 from overflowing. A tie goes to the tid list: with 6400
// transactions, 200 tids take 800 bytes either way and stay a list, while 201 become a bitset.
bool keepsAsBitset(std::uint32_t count, int numTransactions, SetForm form) {
  switch (form) {
    case SetForm::bitsets:
      return true;
    case SetForm::tidLists:
      return false;
    case SetForm::automatic:
      break;
  }
  // 4 bytes a tid against N / 8 bytes for the bitset.
  return static_cast<std::uint64_t>(count) * 32 > static_cast<std::uint64_t>(numTransactions);
}

// Entries hold offsets rather than pointers, assigned in a single pass before the blocks are
// sized. Growing a block discards its contents, so earlier views and write pointers don't survive
// a new plan.
void SetStore::plan(std::span<const std::uint32_t> counts, std::span<const std::uint8_t> wanted,
                    int numTransactions, SetForm form, bool zeroBitsets) {
  words_ = (static_cast<std::size_t>(numTransactions) + 63) / 64;
  entries_.assign(counts.size(), Entry{});
  std::size_t bitWords = 0, tidSlots = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // A skipped set keeps kind kNone, so get() returns an empty view and both write pointers are
    // null.
    if (!wanted.empty() && wanted[i] == 0) continue;
    Entry& e = entries_[i];
    e.count = counts[i];
    if (keepsAsBitset(counts[i], numTransactions, form)) {
      e.kind = kBitset;
      e.offset = bitWords;
      bitWords += words_;
    } else {
      e.kind = kTids;
      e.offset = tidSlots;
      tidSlots += counts[i];
    }
  }
  bits_.resize(bitWords);
  tids_.resize(tidSlots);
  if (zeroBitsets) std::fill(bits_.data(), bits_.data() + bitWords, 0);
}

TidView SetStore::get(std::size_t i) const {
  const Entry& e = entries_[i];
  TidView s;
  s.count = e.count;
  if (e.kind == kBitset) s.words = bits_.data() + e.offset;
  if (e.kind == kTids) s.tids = tids_.data() + e.offset;
  return s;
}

std::uint64_t* SetStore::bitsetOut(std::size_t i) {
  return entries_[i].kind == kBitset ? bits_.data() + entries_[i].offset : nullptr;
}

std::uint32_t* SetStore::tidsOut(std::size_t i) {
  return entries_[i].kind == kTids ? tids_.data() + entries_[i].offset : nullptr;
}

std::size_t SetStore::bytes() const {
  return entries_.capacity() * sizeof(Entry) + bits_.capacity() * sizeof(std::uint64_t) +
         tids_.capacity() * sizeof(std::uint32_t);
}

namespace {

bool testBit(const std::uint64_t* words, std::uint32_t t) {
  return (words[t >> 6] >> (t & 63)) & 1;
}

// Galloping pays once one list is this many times longer than the other.
constexpr std::uint32_t kGallopRatio = 24;

// Calls emit(t) for each tid in both ascending lists.
template <class Emit>
void mergeTids(const std::uint32_t* a, std::uint32_t na, const std::uint32_t* b, std::uint32_t nb,
               Emit emit) {
  if (na > nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  // Besides ending early, this keeps the division below from dividing by zero.
  if (na == 0) return;
  if (nb / na >= kGallopRatio) {
    // Each tid of the short list is found by doubling steps from the last
    // position, then a binary search within the last step.
    std::size_t lo = 0;
    // Since both lists ascend, lo never moves back. For x = 55 in 10, 20, ..., 80 from lo = 0, the
    // probes hit 10, 30 and 60, leaving lo = 3 and hi = 6; the binary search then stops at index
    // 5, which holds 60, so nothing is emitted.
    for (std::uint32_t i = 0; i < na && lo < nb; ++i) {
      const std::uint32_t x = a[i];
      std::size_t step = 1, probe = lo;
      while (probe < nb && b[probe] < x) {
        lo = probe + 1;
        probe = lo + step;
        step *= 2;
      }
      const std::size_t hi = probe < nb ? probe + 1 : nb;
      lo = static_cast<std::size_t>(std::lower_bound(b + lo, b + hi, x) - b);
      if (lo < nb && b[lo] == x) emit(x);
    }
    return;
  }
  std::uint32_t i = 0, j = 0;
  while (i < na && j < nb) {
    const std::uint32_t x = a[i], y = b[j];
    if (x == y) emit(x);
    // Advances the side with the smaller tid, or both when equal, without a branch.
    i += x <= y;
    j += y <= x;
  }
}

// Calls emit(t) for each tid of the list whose bit is set.
template <class Emit>
void probeTids(const std::uint64_t* words, const std::uint32_t* tids, std::uint32_t n, Emit emit) {
  for (std::uint32_t i = 0; i < n; ++i) {
    if (testBit(words, tids[i])) emit(tids[i]);
  }
}

}  // namespace

std::uint32_t intersectCount(TidView a, TidView b, std::size_t words) {
  if (a.isBitset() && b.isBitset())
    return static_cast<std::uint32_t>(andPopcount(a.words, b.words, words));
  std::uint32_t n = 0;
  if (a.isBitset() || b.isBitset()) {
    const TidView bits = a.isBitset() ? a : b;
    const TidView list = a.isBitset() ? b : a;
    for (std::uint32_t i = 0; i < list.count; ++i) n += testBit(bits.words, list.tids[i]) ? 1 : 0;
    return n;
  }
  mergeTids(a.tids, a.count, b.tids, b.count, [&](std::uint32_t) { ++n; });
  return n;
}

std::uint32_t intersectInto(TidView a, TidView b, std::size_t words, std::uint64_t* bitsetOut,
                            std::uint32_t* tidsOut) {
  if (a.isBitset() && b.isBitset()) {
    if (bitsetOut != nullptr) {
      for (std::size_t w = 0; w < words; ++w) bitsetOut[w] = a.words[w] & b.words[w];
      // ANDing the result with itself leaves it unchanged, so this counts its bits.
      return static_cast<std::uint32_t>(andPopcount(bitsetOut, bitsetOut, words));
    }
    std::uint32_t* out = tidsOut;
    for (std::size_t w = 0; w < words; ++w) {
      // Clearing the lowest set bit each round yields ascending tids: bit 3 of word 1 gives 67.
      for (std::uint64_t x = a.words[w] & b.words[w]; x != 0; x &= x - 1)
        *out++ = static_cast<std::uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(x)));
    }
    return static_cast<std::uint32_t>(out - tidsOut);
  }
  // A bitset result from a tid list happens only when a form is forced.
  if (bitsetOut != nullptr) std::fill(bitsetOut, bitsetOut + words, 0);
  std::uint32_t n = 0;
  auto emit = [&](std::uint32_t t) {
    if (bitsetOut != nullptr)
      bitsetOut[t >> 6] |= std::uint64_t{1} << (t & 63);
    else
      tidsOut[n] = t;
    ++n;
  };
  if (a.isBitset() || b.isBitset()) {
    const TidView bits = a.isBitset() ? a : b;
    const TidView list = a.isBitset() ? b : a;
    probeTids(bits.words, list.tids, list.count, emit);
  } else {
    mergeTids(a.tids, a.count, b.tids, b.count, emit);
  }
  return n;
}

// The loaded list is recognised by address and length, not by content.
void IntersectionCounter::load(TidView a) {
  if (a.tids == loaded_ && a.count == loadedCount_) return;
  // Reads the previous list again to zero just the words it touched, which is why that list must
  // still be intact here.
  for (std::uint32_t i = 0; i < loadedCount_; ++i) scratch_[loaded_[i] >> 6] = 0;
  for (std::uint32_t i = 0; i < a.count; ++i)
    scratch_[a.tids[i] >> 6] |= std::uint64_t{1} << (a.tids[i] & 63);
  loaded_ = a.tids;
  loadedCount_ = a.count;
}

std::uint32_t IntersectionCounter::count(TidView a, TidView b) {
  if (a.isBitset() || b.isBitset()) return intersectCount(a, b, words_);
  load(a);
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < b.count; ++i)
    n += static_cast<std::uint32_t>((scratch_[b.tids[i] >> 6] >> (b.tids[i] & 63)) & 1);
  return n;
}

std::uint32_t IntersectionCounter::into(TidView a, TidView b, std::uint64_t* bitsetOut,
                                        std::uint32_t* tidsOut) {
  // The scratch path writes only tid lists, so a forced bitset result takes the general route.
  if (a.isBitset() || b.isBitset() || bitsetOut != nullptr)
    return intersectInto(a, b, words_, bitsetOut, tidsOut);
  load(a);
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < b.count; ++i) {
    const std::uint32_t t = b.tids[i];
    if ((scratch_[t >> 6] >> (t & 63)) & 1) tidsOut[n++] = t;
  }
  return n;
}

// Loading an empty view clears the old list's words and forgets its address, so a later list at
// the same place is loaded afresh.
void IntersectionCounter::release() { load(TidView{}); }

}  // namespace apriori::mining
