// The checker's counting straight from the rows, kept apart from every miner:
// each call counts on the local transactions, then hands the whole count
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
  VerifyCounter(const TransactionList& data, const CountSum* sum);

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

  // Adds `counts` over the processes (nothing to do with one).
  void total(std::span<std::int64_t> counts) const;

 private:
  const TransactionList& data_;
  const CountSum* sum_;
};
