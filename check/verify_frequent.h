// The checker's own enumeration of the frequent itemsets, for the checks
// that need the itemsets nobody reported: a result limited to a minimum size
// (its smaller itemsets are not there to walk from) and a rule file (whose
// itemsets are not reported at all). Depth first over the items in
// ascending order: a prefix's extensions are the items after its last one
// that are frequent with it, each counted on the prefix's transactions
// (check/verify_tids.h); a single item's are the frequent pairs,
// counted from the rows (verify_counts.h), so that sparse data with many
// frequent items costs no count per pair of them. It shares nothing with the
// miners.
//
// Several processes: every count array goes through the row counter's sum
// before it decides anything, so every process makes the same calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "check/verify_counts.h"
#include "check/verify_tids.h"

namespace apriori::check {

struct FrequentFigures {
  std::int64_t frequent = 0;  // itemsets visited
  std::int64_t counted = 0;   // extensions counted, frequent or not
};

// Calls visit(items, support) for every frequent itemset of 1 to maxSize
// items (0: any size), items ascending, in lexicographic order: each size
// on its own comes in ascending order too. `itemCounts` holds the global
// count of every item (verify_counts.h, countItems).
FrequentFigures enumerateFrequent(
    const VerifyCounter& rows, const TidIndex& tids, std::span<const std::int64_t> itemCounts,
    std::int64_t minSupport, std::size_t maxSize,
    const std::function<void(std::span<const int> items, std::int64_t support)>& visit);

}  // namespace apriori::check
