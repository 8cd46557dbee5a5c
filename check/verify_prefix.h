// The transactions of itemsets asked for one after another, reusing those of
// the longest prefix shared with the itemset asked for before: itemsets in
// sorted order cost one intersection each.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "check/verify_tids.h"

namespace apriori::check {

class PrefixTids {
 public:
  explicit PrefixTids(const TidIndex& tids) : tids_(tids), stack_(1) { tids_.all(stack_[0]); }

  // The transactions of `items` (ascending); valid until the next call.
  const TidSet& of(std::span<const int> items) {
    std::size_t same = 0;
    while (same < items.size() && same < items_.size() && items[same] == items_[same]) ++same;
    items_.assign(items.begin(), items.end());
    if (stack_.size() < items.size() + 1) stack_.resize(items.size() + 1);
    for (std::size_t j = same; j < items.size(); ++j) {
      tids_.intersect(stack_[j], items[j], stack_[j + 1]);
    }
    return stack_[items.size()];
  }
  // After of(items): the local count of items' first j + 1 items.
  std::int64_t prefixCount(std::size_t j) const { return stack_[j + 1].count; }

 private:
  const TidIndex& tids_;
  std::vector<int> items_;
  std::vector<TidSet> stack_;  // stack_[j]: the transactions of the first j items
};

}  // namespace apriori::check
