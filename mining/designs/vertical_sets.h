// The transaction sets of the vertical design and their intersections.
//
// A set is held in whichever form is smaller: a bitset of one bit per
// transaction (N / 8 bytes) or an ascending list of 4-byte transaction ids.
// So a set of `count` transactions is a bitset when count > N / 32 and a tid
// list otherwise. The rule is applied per set (each item, each kept itemset),
// so dense items and large itemsets get bitsets and sparse ones get tid lists
// in the same data set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace apriori::mining {

// Which forms the sets may take: `automatic` applies the size rule; the
// others force one form (tests use them to take every intersection path).
enum class SetForm { automatic, bitsets, tidLists };

// A read-only view of one set: a bitset when `words` is set, else a tid list.
// (Not TidSet: the checker's owning set has that name, and two types of one
// name in one program break the One Definition Rule; scripts/odr-check.sh.)
struct TidView {
  const std::uint64_t* words = nullptr;
  const std::uint32_t* tids = nullptr;
  std::uint32_t count = 0;
  bool isBitset() const { return words != nullptr; }
};

// True when a set of `count` of `numTransactions` transactions is kept as a bitset.
bool keepsAsBitset(std::uint32_t count, int numTransactions, SetForm form = SetForm::automatic);

// Room for elements that is not cleared on allocation (the writers fill every
// element) and keeps its capacity when planned again smaller.
template <class T>
class Block {
 public:
  void resize(std::size_t n) {
    if (n > capacity_) {
      data_.reset();
      data_.reset(new T[n]);
      capacity_ = n;
    }
  }
  T* data() const { return data_.get(); }
  std::size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<T[]> data_;
  std::size_t capacity_ = 0;
};

// Sets indexed by number (the layout's item sets). Sizes are known before the
// sets are written, so each form lives in one exact block.
class SetStore {
 public:
  // Makes room for set i with counts[i] transactions when wanted[i] is set
  // (every set when `wanted` is empty); the bitsets are zero-filled only when
  // `zeroBitsets` (their writers set every word otherwise). Keeps the blocks
  // when they are large enough. Throws std::bad_alloc.
  void plan(std::span<const std::uint32_t> counts, std::span<const std::uint8_t> wanted,
            int numTransactions, SetForm form, bool zeroBitsets = false);

  TidView get(std::size_t i) const;
  bool isBitset(std::size_t i) const { return entries_[i].kind == kBitset; }
  // Where set i is written: its bitset words or its tid slots (the other is null).
  std::uint64_t* bitsetOut(std::size_t i);
  std::uint32_t* tidsOut(std::size_t i);

  std::size_t bytes() const;

 private:
  static constexpr std::uint8_t kNone = 0, kBitset = 1, kTids = 2;
  struct Entry {
    std::uint64_t offset = 0;
    std::uint32_t count = 0;
    std::uint8_t kind = kNone;
  };
  std::size_t words_ = 0;  // words per bitset
  std::vector<Entry> entries_;
  Block<std::uint64_t> bits_;
  Block<std::uint32_t> tids_;
};

// |a AND b|. Both sets describe the same transactions (bitsets of `words` words).
std::uint32_t intersectCount(TidView a, TidView b, std::size_t words);

// Intersections that mostly share their first set, as a level's candidates
// do (they come grouped by first parent): a first set held as a tid list is
// spread once into a scratch bitset, so that each second tid list costs one
// branch-free bit test a tid instead of a merge. One counter a thread and
// phase: the sets it has seen must stay in place while it is used.
class alignas(64) IntersectionCounter {
 public:
  explicit IntersectionCounter(std::size_t words) : words_(words), scratch_(words, 0) {}
  std::uint32_t count(TidView a, TidView b);
  // As intersectInto.
  std::uint32_t into(TidView a, TidView b, std::uint64_t* bitsetOut, std::uint32_t* tidsOut);
  // Clears the scratch bitset; call before the sets seen so far are moved or overwritten.
  void release();

 private:
  // Makes the scratch bitset hold `a` (a tid list).
  void load(TidView a);
  std::size_t words_;
  std::vector<std::uint64_t> scratch_;
  const std::uint32_t* loaded_ = nullptr;
  std::uint32_t loadedCount_ = 0;
};

// Writes a AND b into exactly one of `bitsetOut` (`words` words, every one
// written) or `tidsOut` (room for the result's count); the other is null.
// Returns the result's count.
std::uint32_t intersectInto(TidView a, TidView b, std::size_t words, std::uint64_t* bitsetOut,
                            std::uint32_t* tidsOut);

}  // namespace apriori::mining
