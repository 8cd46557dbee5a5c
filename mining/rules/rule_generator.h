// Association rules X -> Y from frequent itemsets: for every frequent Z of
// two items or more, every split of Z into a non-empty antecedent X and a
// non-empty consequent Y = Z \ X that meets the minimum confidence (and the
// minimum lift, if any). Consequents grow level by level, as in Agrawal and
// Srikant's ap-genrules: confidence can only fall as Y grows within one Z
// (supp(X) grows as X shrinks), so a consequent is extended only when every
// one of its subsets one item smaller met the confidence.
//
// Order of the rules handed over, the same on every run of the same source:
//   - without `top`: by Z in the source's forEach order; within one Z by
//     consequent size, then consequent lexicographic (by item ids);
//   - with `top`: best first, as TopRules documents (ties by antecedent, then
//     consequent, lexicographic).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/item_labels.h"
#include "mining/rules/frequent_source.h"
#include "mining/rules/rule.h"
#include "mining/rules/rule_threshold.h"

namespace apriori::mining {

// Rules restricted to given items on one side: every item of that side is
// one of them (so --antecedent-items names what a basket may hold, and
// --consequent-items what may be offered).
struct ItemRestriction {
  std::vector<std::string> labels;  // as given, the transactions' names or numbers
  std::vector<int> items;           // their item ids, ascending (resolveRestrictions)
};

// Keep only the `count` best rules by `by`.
struct TopRequest {
  std::uint64_t count = 0;
  Measure by = Measure::confidence;
};

struct RuleOptions {
  Threshold minConfidence;               // parseConfidence; the default (0) keeps every rule
  std::optional<Threshold> minLift;      // parseLift; none: no lift filter
  std::vector<MeasureMinimum> minimums;  // parseMeasureMinimum: every one must be met
  std::optional<ItemRestriction> antecedentItems;
  std::optional<ItemRestriction> consequentItems;
  // The text form writes every measure, not only the first six (the
  // writer's business, carried here with the rest of --rules).
  bool allMeasures = false;
  bool singleConsequent = false;  // consequents of one item only
  std::optional<TopRequest> top;
  // More rules than this to write stops the generation (RuleStatus::tooMany).
  // With `top`, the rules to write are at most top->count.
  std::optional<std::uint64_t> maxRules;
  // Asked now and then between itemsets; true stops (RuleStatus::interrupted).
  std::function<bool()> stopRequested;
};

enum class RuleStatus {
  complete,     // every rule handed over
  tooMany,      // more than maxRules to write: stopped
  interrupted,  // stopRequested said so: stopped
  badSource,    // the itemsets cannot give rules (a subset missing, supports inconsistent)
};

struct RuleOutcome {
  RuleStatus status = RuleStatus::complete;
  std::uint64_t written = 0;   // rules handed to `emit`
  std::uint64_t matching = 0;  // rules meeting the thresholds (so far, when stopped)
  std::string message;         // one line when not complete, for standard error
};

// Looks up the items of the restrictions among `labels`: "" when every one
// names an item, else one line naming the first that does not.
std::string resolveRestrictions(RuleOptions& options, const data::ItemLabels& labels);

// The thresholds beyond confidence and lift: the minimums and the item
// restrictions.
bool meetsTheRest(const RuleOptions& options, const Rule& rule, std::int64_t transactions);

// Hands every rule to `emit` (see the order above), all of them or, with
// `top`, the best ones at the end. When the outcome is not complete, what
// was handed over is only a part (without `top`) or nothing (with it): the
// caller should discard it. `transactions` is N, from 1 to 2^31 - 1, at
// least every support. What `emit` throws leaves generateRules unchanged.
RuleOutcome generateRules(const FrequentSource& source, std::int64_t transactions,
                          const RuleOptions& options, const std::function<void(const Rule&)>& emit);

}  // namespace apriori::mining
