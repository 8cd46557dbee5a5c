/*
 * Finds the rules of one itemset by walking its consequent masks depth first and testing each
 * against the thresholds. The antecedent's support is looked up first, because a confidence
 * failure ends the whole branch, and the consequent's only after that. The lift, the minimums and
 * the item restrictions decide just the rule at hand. The walk's stack and item lists are members,
 * reused from call to call.
 */
#include "check/verify_rule_splits.h"

#include <algorithm>
#include <bit>

#include "check/verify_rules.h"

namespace apriori::check {

bool meetsConfidence(const RuleFraction& minimum, const RuleCounts& c) {
  // Multiplied out so that no rounding decides a tie: 3 of 4 against 3/4 gives 12 >= 12 and
  // passes.
  return static_cast<RuleWide>(c.both) * minimum.denominator >=
         static_cast<RuleWide>(minimum.numerator) * c.antecedent;
}

bool meetsLift(const RuleFraction& minimum, const RuleCounts& c) {
  return static_cast<RuleWide>(c.both) * c.transactions * minimum.denominator >=
         static_cast<RuleWide>(minimum.numerator) * c.antecedent * c.consequent;
}

bool meetsMinimum(const RuleMinimum& minimum, const RuleCounts& counts) {
  const ExactValue bound{minimum.minimum.numerator, minimum.minimum.denominator, false};
  return compareExact(exactValue(minimum.value, counts), bound) >= 0;
}

bool meetsTheRest(const RuleCheckOptions& options, std::span<const int> x, std::span<const int> y,
                  const RuleCounts& counts) {
  // includes needs both ranges ascending; an unset restriction lets every item through.
  if (options.antecedentItems && !std::ranges::includes(*options.antecedentItems, x)) return false;
  if (options.consequentItems && !std::ranges::includes(*options.consequentItems, y)) return false;
  return std::ranges::all_of(options.minimums,
                             [&](const RuleMinimum& m) { return meetsMinimum(m, counts); });
}

RuleSplits::RuleSplits(const containers::ItemsetTable& frequent, const RuleCheckOptions& options,
                       std::int64_t transactions)
    : frequent_(frequent), options_(options), transactions_(transactions) {}

std::optional<std::int64_t> RuleSplits::supportOf(std::span<const int> z, std::uint64_t mask) {
  items_.clear();
  for (std::size_t p = 0; p < z.size(); ++p) {
    if ((mask >> p) & 1) items_.push_back(z[p]);
  }
  return frequent_.supportOf(items_);
}

std::uint64_t RuleSplits::each(
    std::span<const int> z, std::int64_t support,
    const std::function<void(std::uint64_t mask, const RuleCounts&)>& visit) {
  const auto k = static_cast<int>(z.size());
  if (k < 2 || k > 64) return 0;
  // Shifting a 64-bit value by 64 is undefined, so that size gets its own case.
  const std::uint64_t whole = k == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << k) - 1;
  std::uint64_t found = 0;
  // visit must not call each on this object, which would clear the stack in mid-walk.
  stack_.clear();
  // With 3 items and nothing pruned, the masks come out as 001, 011, 101, 010, 110, 100, each
  // split once.
  for (int p = k - 1; p >= 0; --p) stack_.push_back({std::uint64_t{1} << p, p});
  while (!stack_.empty()) {
    const Open open = stack_.back();
    stack_.pop_back();
    RuleCounts counts;
    counts.both = support;
    counts.transactions = transactions_;
    const std::optional<std::int64_t> antecedent = supportOf(z, whole & ~open.mask);
    if (!antecedent) continue;
    counts.antecedent = *antecedent;
    if (!meetsConfidence(options_.minConfidence, counts)) continue;  // nor any superset of Y
    const std::optional<std::int64_t> consequent = supportOf(z, open.mask);
    if (!consequent) continue;
    counts.consequent = *consequent;
    // A lift that fails here may pass for a larger Y, so the branch goes on.
    if (!options_.minLift || meetsLift(*options_.minLift, counts)) {
      x_.clear();
      y_.clear();
      for (int p = 0; p < k; ++p) ((open.mask >> p) & 1 ? y_ : x_).push_back(z[p]);
      if (meetsTheRest(options_, x_, y_, counts)) {
        ++found;
        if (visit) visit(open.mask, counts);
      }
    }
    if (options_.singleConsequent) continue;
    // Y may grow while X keeps an item.
    if (std::popcount(open.mask) + 2 > k) continue;
    for (int p = k - 1; p > open.last; --p) {
      stack_.push_back({open.mask | (std::uint64_t{1} << p), p});
    }
  }
  return found;
}

}  // namespace apriori::check
