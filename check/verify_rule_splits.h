// The rules one frequent itemset Z gives, as the checker finds them on its
// own: every split of Z into a non-empty antecedent X and consequent Y =
// Z \ X that meets the thresholds. Consequents are bit masks over the
// positions of Z's items (ascending), searched as a set-enumeration tree: Y
// is extended only by positions after its last, and not at all once its
// confidence fails, since every superset Y' of Y has an antecedent X' within
// X, so supp(X') >= supp(X) and a confidence no higher. The supports of X
// and Y are looked up among the frequent itemsets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "check/verify_rule_values.h"
#include "containers/itemset_table.h"

namespace apriori::check {

struct RuleFraction;
struct RuleMinimum;
struct RuleCheckOptions;

// supp(XY) q >= p supp(X): the confidence is at least p / q.
bool meetsConfidence(const RuleFraction& minimum, const RuleCounts& counts);
// supp(XY) N q >= p supp(X) supp(Y): the lift is at least p / q.
bool meetsLift(const RuleFraction& minimum, const RuleCounts& counts);
// The exact value is at least the minimum's p / q.
bool meetsMinimum(const RuleMinimum& minimum, const RuleCounts& counts);
// The rule of the items `x` -> `y` (ascending) meets the options beyond
// confidence, lift and size: the minimums and the item restrictions.
bool meetsTheRest(const RuleCheckOptions& options, std::span<const int> x, std::span<const int> y,
                  const RuleCounts& counts);

class RuleSplits {
 public:
  // `frequent`: every frequent itemset (sorted, indexed), which must outlive
  // this object, as must the thresholds.
  RuleSplits(const containers::ItemsetTable& frequent, const RuleCheckOptions& options,
             std::int64_t transactions);

  // Calls visit(mask, counts) for every consequent of `z` (items ascending,
  // at most 64, support `support`) whose rule meets the thresholds, in no
  // particular order; returns how many there are.
  std::uint64_t each(std::span<const int> z, std::int64_t support,
                     const std::function<void(std::uint64_t mask, const RuleCounts&)>& visit);

  // The support of the items of `z` within `mask` (a frequent itemset),
  // or nothing when the frequent itemsets lack it.
  std::optional<std::int64_t> supportOf(std::span<const int> z, std::uint64_t mask);

 private:
  const containers::ItemsetTable& frequent_;
  const RuleCheckOptions& options_;
  std::int64_t transactions_;
  std::vector<int> items_;  // scratch
  std::vector<int> x_, y_;  // scratch
  struct Open {
    std::uint64_t mask;
    int last;  // the highest position in it
  };
  std::vector<Open> stack_;
};

}  // namespace apriori::check
