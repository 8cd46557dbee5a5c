// The checks of each target (verify.h), after the structural step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "check/verify_context.h"
#include "check/verify_tids.h"

namespace apriori::check {

struct AllFigures {
  std::int64_t unreportedJoins = 0;  // joins counted that nobody reported
  std::size_t lastJoinLevel = 1;     // the largest size of a join counted
};
// Every item and every support recounted, every subset of a reported itemset
// reported, every join of two reported itemsets not reported infrequent.
AllFigures checkAllTarget(const CheckContext& context, const TidIndex& tids);

struct SizedFigures {
  std::int64_t frequent = 0;   // frequent itemsets within the sizes, enumerated
  std::int64_t counted = 0;    // extensions counted by the enumeration
  std::int64_t recounted = 0;  // reported itemsets the enumeration did not meet
};
// Every frequent itemset within the sizes reported with its support, and
// every reported one frequent: for a minimum size above 1, whose smaller
// itemsets are not there to walk from.
SizedFigures checkSizedAllTarget(const CheckContext& context, const TidIndex& tids);

struct ClosedFigures {
  std::int64_t extensions = 0;  // closures of frequent extensions looked up
};
// Every support recounted, every reported itemset closed, and the closure of
// every frequent prefix-preserving extension of a reported closed itemset
// (and of the closure of the empty itemset) reported.
ClosedFigures checkClosedTarget(const CheckContext& context, const TidIndex& tids);

struct MaximalFigures {
  std::int64_t searched = 0;  // itemsets counted by the search for uncovered ones
};
// Every support recounted, every reported itemset frequent with no frequent
// superset, and every frequent itemset a subset of a reported one.
MaximalFigures checkMaximalTarget(const CheckContext& context, const TidIndex& tids);

}  // namespace apriori::check
