// The checker's counting, kept apart from every miner: each call counts on
// the local transactions, by methods of its own, then hands the whole count
// array to the optional CountSum, so that with several processes (each
// holding a share of the transactions) every call returns global totals.
// Every process must therefore make the same calls with the same arguments;
// nothing here decides anything from local counts.
//
// Item numbers given to these calls must already be checked to lie in
// [0, numItems); items of the data outside that range are skipped (the
// checker reports them separately).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/transaction_list.h"
#include "mining/count_sum.h"

class VerifyCounter {
 public:
  // `usedItems`: every item that later itemset lists may hold, ascending and
  // distinct; only these get a transaction bitset.
  VerifyCounter(const TransactionList& data, const CountSum* sum, std::vector<int> usedItems);

  // numItems + 1 totals: the transactions holding each item, then the number
  // of transactions (the support of the empty itemset). Counted row by row.
  std::vector<std::int64_t> countItems() const;

  struct PairCount {
    int first = 0;  // items, first < second
    int second = 0;
    std::int64_t count = 0;
  };
  // Every pair of `singles` (ascending, distinct) that occurs in at least
  // `minSupport` transactions, in ascending order. Counted row by row into a
  // triangular array, a bounded block of its rows per pass.
  std::vector<PairCount> frequentPairs(std::span<const int> singles, std::int64_t minSupport) const;

  // The totals of k-itemsets (k >= 2) stored flat, each ascending, all of
  // their items among `usedItems`. Itemsets that share their first k - 1 items
  // should be adjacent (lexicographic order): that prefix is intersected once.
  // Counted on per-item transaction bitsets, built in blocks of transactions
  // of bounded size.
  std::vector<std::int64_t> countItemsets(std::span<const int> flat, int k) const;

 private:
  void total(std::vector<std::int64_t>& counts) const;
  // Bitsets of `usedItems_` over transactions [first, first + 64 * words_).
  void buildBlock(int first) const;

  const TransactionList& data_;
  const CountSum* sum_;
  std::vector<int> usedItems_;
  std::vector<int> columnOf_;  // item -> bitset row, -1 when not used
  std::size_t words_ = 0;      // 64-bit words per row in one block
  int blocks_ = 0;
  mutable int builtBlock_ = -1;
  mutable std::vector<std::uint64_t> bits_;
};
