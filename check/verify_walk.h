// What the walks of the closed and maximal targets (verify_closed.cpp,
// verify_maximal.cpp) start from: the check's context, the reported
// itemsets, the transaction index with the transactions of the prefix asked
// for last, and the frequent items.
#pragma once

#include <cstddef>
#include <vector>

#include "check/verify_context.h"
#include "check/verify_prefix.h"
#include "check/verify_tids.h"

namespace apriori::check {

class TargetWalk {
 protected:
  // Counts added over the processes at once: 32 MiB.
  static constexpr std::size_t kBlock = std::size_t{4} << 20;

  TargetWalk(const CheckContext& context, const TidIndex& tids)
      : c_(context),
        table_(context.table()),
        tids_(tids),
        prefix_(tids),
        summed_(context.rows.summed()) {
    for (int item = 0; item < c_.data.numItems; ++item) {
      if (c_.itemCount(item) >= c_.minSupport) frequent_.push_back(item);
    }
  }

  const CheckContext& c_;
  const containers::ItemsetTable& table_;
  const TidIndex& tids_;
  PrefixTids prefix_;
  TidScratch scratch_;
  // Several processes: every count is of every frequent item.
  bool summed_;
  std::vector<int> frequent_;  // ascending
};

}  // namespace apriori::check
