// The checker's own view of which transactions hold what, kept apart from
// every miner: for each item, the local transactions holding it as a bitset
// over all of them or as the ascending list of their numbers. An item gets a
// bitset where that is smaller than its list, and the most frequent other
// items get one too within a budget (64 MiB, or the size of the data when
// larger): testing a bit is faster than merging two lists. An itemset's
// transactions (a TidSet) take the same two forms; all counting is
// intersections of the two.
//
// Everything here is local to this process's share of the transactions; the
// callers add the counts over the processes (mining/count_sum.h).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "data/transaction_list.h"

namespace apriori::check {

// The transactions holding an itemset.
struct TidSet {
  bool dense = true;                 // `words` holds them, else `list`
  std::vector<std::uint64_t> words;  // bit t: transaction t
  std::vector<std::uint32_t> list;   // ascending
  std::int64_t count = 0;

  // f(t) for every transaction t of the set, ascending.
  template <class F>
  void forEach(F&& f) const {
    if (!dense) {
      for (std::uint32_t t : list) f(t);
      return;
    }
    for (std::size_t w = 0; w < words.size(); ++w) {
      for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
        f(static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits)));
      }
    }
  }
};

// Reusable memory for TidIndex::countEach, one per thread.
struct TidScratch {
  std::vector<int> slot;           // item -> candidate position, -1 elsewhere
  std::vector<std::int64_t> seen;  // item -> count in a walk, 0 elsewhere
  std::vector<int> touched;        // the items a walk counted
};

// An item and how many transactions of a set hold it.
struct ItemCount {
  int item = 0;
  std::int64_t count = 0;
};

class TidIndex {
 public:
  // Bitsets of items that would be smaller as lists, at most (or the size
  // of the data when larger).
  static constexpr std::size_t kBitsetBudget = std::size_t{64} << 20;

  // The transactions of each of `items` (ascending, distinct, within
  // [0, data.numItems)). Rows must hold distinct ascending items; items
  // outside [0, numItems) in them are skipped.
  TidIndex(const data::TransactionList& data, std::span<const int> items,
           std::size_t bitsetBudget = kBitsetBudget);

  int transactions() const { return transactions_; }
  bool indexed(int item) const {
    return item >= 0 && static_cast<std::size_t>(item) < columnOf_.size() &&
           columnOf_[static_cast<std::size_t>(item)] >= 0;
  }
  // Transactions holding the item (0 for an item not indexed).
  std::int64_t support(int item) const;

  // Every transaction.
  void all(TidSet& out) const;
  // The transactions of `a` that hold `item`: how many, or the set itself
  // (in the smaller form), which may not be `a`.
  std::int64_t countWith(const TidSet& a, int item) const;
  std::int64_t intersect(const TidSet& a, int item, TidSet& out) const;
  // True when every transaction of `a` holds `item`.
  bool within(const TidSet& a, int item) const;
  // The transactions holding all of `items`.
  void ofItems(std::span<const int> items, TidSet& out) const;
  // counts[j] = |a ∩ item candidates[j]| for every j, by per-item
  // intersections or by one walk over the rows of `a`, whichever costs less.
  void countEach(const TidSet& a, std::span<const int> candidates, std::span<std::int64_t> counts,
                 TidScratch& scratch) const;

  // Every item held by at least `minimum` transactions of `a`, with that
  // count, items ascending, appended to `out`: one walk over a's rows, which
  // costs rowsCost(a) and nothing for the items they do not hold (the
  // extensions of sparse data, where a set meets few of the frequent items).
  void frequentInRows(const TidSet& a, std::int64_t minimum, std::vector<ItemCount>& out,
                      TidScratch& scratch) const;
  // About the work of that walk, in the units countEach weighs its ways by
  // (one per item of a row): to compare with counting each of many items.
  double rowsCost(const TidSet& a) const;

  std::size_t bytes() const;

 private:
  struct Column {
    bool dense = true;
    std::size_t offset = 0;  // into bits_ (words) or tids_
    std::int64_t count = 0;
  };
  const Column* column(int item) const {
    if (!indexed(item)) return nullptr;
    return &columns_[static_cast<std::size_t>(columnOf_[static_cast<std::size_t>(item)])];
  }
  std::span<const std::uint32_t> tids(const Column& c) const {
    return {tids_.data() + c.offset, static_cast<std::size_t>(c.count)};
  }
  const std::uint64_t* bits(const Column& c) const { return bits_.data() + c.offset; }
  // The smaller form for an item's transactions (a bitset costs n / 8 bytes,
  // a list 4 bytes a transaction), so that the index is never larger than
  // the data.
  bool denseFor(std::int64_t count) const { return count * 32 >= transactions_; }
  // The faster form for an itemset's transactions, held only while it is
  // walked: an AND of two bitsets costs about a word for every 64 transactions
  // and a list a bit test for each of its transactions.
  bool denseWhile(std::int64_t count) const { return count * 256 >= transactions_; }
  void toList(TidSet& set) const;
  double averageRow() const;

  const data::TransactionList& data_;
  int transactions_ = 0;
  std::size_t words_ = 0;
  std::vector<int> columnOf_;  // item -> column, -1 when not indexed
  std::vector<Column> columns_;
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> tids_;
};

}  // namespace apriori::check
