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

namespace apriori::check {

class VerifyCounter {
 public:
  VerifyCounter(const data::TransactionList& data, const mining::CountSum* sum);

  // numItems + 1 totals: the transactions holding each item, then the number
  // of transactions (the support of the empty itemset). Counted row by row.
  std::vector<std::int64_t> countItems() const;

  struct PairCount {
    int first = 0;  // items, first < second
    int second = 0;
    std::int64_t count = 0;
  };
  // Every pair of `singles` (ascending, distinct) that occurs in at least
  // `minSupport` transactions, in ascending order. Counted row by row in
  // passes over the rows, each for the pairs of a run of first items
  // (verify_counts.cpp), within a bounded memory: into a triangular array of
  // every pair of them, or, where fewer pairs occur in the rows than that
  // (sparse data), into lists of the pairs that do occur, gathered by first
  // item and counted per item. So the cost grows with the pairs in the rows,
  // never with the square of the items. With several processes the pairs a
  // process meets are not the others', so every pass is a triangle there.
  // `budget`: the counters (triangle or list entries) one pass may take.
  static constexpr std::size_t kPairCounters = std::size_t{4} << 20;  // 32 MiB
  std::vector<PairCount> frequentPairs(std::span<const int> singles, std::int64_t minSupport,
                                       std::size_t budget = kPairCounters) const;

  // Adds `counts` over the processes (nothing to do with one).
  void total(std::span<std::int64_t> counts) const;
  // Several processes share the transactions.
  bool summed() const { return sum_ != nullptr && static_cast<bool>(*sum_); }

 private:
  const data::TransactionList& data_;
  const mining::CountSum* sum_;
};

}  // namespace apriori::check
