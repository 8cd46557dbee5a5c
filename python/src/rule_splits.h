// Association rules from any table of itemsets with fractional supports,
// as mlxtend's association_rules draws them: every split of each itemset Z
// of two items or more into X -> Z \ X whose measure reaches the threshold.
// For confidence, which can only fall as the consequent grows (supp(X) grows
// as X shrinks, and so does the rounded product), consequents grow level by
// level and a consequent is tried only when every one a size smaller passed
// (ap-genrules); every other measure tries every split.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rule_metrics.h"

namespace apriori::python {

struct SplitRequest {
  // Itemset i is items[offsets[i], offsets[i + 1]), ids ascending and distinct.
  std::span<const std::int64_t> offsets;
  std::span<const std::int32_t> items;
  std::span<const double> supports;  // one per itemset, a fraction
  double transactions = 1;           // n in the measures
  Metric metric = Metric::confidence;
  double threshold = 0.8;
  // Supports of X and Y are not looked up (they may be missing); the rule
  // keeps only sAC, and the threshold applies to it.
  bool supportOnly = false;
  // When not empty, one flag per item id: X may hold only flagged items
  // (antecedentItems), Y likewise (consequentItems).
  std::span<const std::uint8_t> antecedentItems;
  std::span<const std::uint8_t> consequentItems;
};

struct SplitRules {
  // Per rule: the itemset position of X u Y, of X, of Y (-1 with
  // supportOnly), and the consequent as a bit mask over Z's items.
  std::vector<std::int64_t> both, antecedent, consequent;
  std::vector<std::uint64_t> masks;
  // Set when some X or Y is not in the table: its ids (KeyError in Python).
  std::vector<std::int32_t> missing;
  bool stopped = false;
};

// Every rule, itemsets in table order (a repeated itemset counts once, with
// the support of its last repeat, as a dict of them would hold). Polls
// `stop` between itemsets. Throws std::length_error for an itemset of more
// than 62 items when every split is to be tried (or 64 with confidence).
SplitRules splitRules(const SplitRequest& request, const std::atomic<bool>& stop);

}  // namespace apriori::python
