// The independent check of a rule file: given the transactions, the minimum
// support, the rule thresholds and the rules some program wrote (read by
// results/read/rule_file.h), it recounts and recomputes everything by its own
// means and shares no code with the rule generator. Checked:
//   1. every line is a rule: well formed, items of the transactions, items
//      on both sides, none twice, none on both sides (the reader and here);
//   2. supports: supp(X u Y), supp(X) and supp(Y) recounted (looked up among
//      the frequent itemsets the checker enumerates itself, or counted on
//      its transaction index); the reported support must be supp(X u Y);
//   3. measures: each one written (relativeSupport, confidence, lift,
//      leverage, conviction, zhang) recomputed from the recounted supports
//      with the checker's own formulas (verify_rule_values.h) and compared
//      at the precision of the form (6 significant digits in text, a
//      relative 1e-12 in csv and jsonl);
//   4. thresholds, exactly in integers, a rule on the boundary kept: X u Y
//      frequent and of at most maxSize items, confidence, lift and any other
//      measure given a minimum at least that, a single item on the right
//      when asked, every item of a side among the given ones when asked;
//   5. no duplicates: no rule twice, whatever the order of its items;
//   6. completeness: every split X -> Y of every frequent itemset (of at
//      most maxSize items) that meets the thresholds is reported. The
//      checker enumerates the frequent itemsets depth first on its own
//      transaction index (verify_frequent.h) and, per itemset, its
//      consequents as a set-enumeration tree over the itemset's items,
//      pruned where the confidence fails (it only falls as the consequent
//      grows).
// --top K: the file holds the min(K, M) best of the M rules that meet the
// thresholds: no more than K, every one meets them, and no rule left out has
// a value strictly above the worst one reported (among equal values any
// choice passes, whatever order another tool breaks ties in).
// --max-rules N: at most N rules (a run that would write more writes none).
//
// Memory: the frequent itemsets packed with a hash index, a byte and a line
// number each, and the rules only of an itemset whose rules are not
// consecutive and complete in the file: a file written itemset by itemset,
// as apriori-mine writes it, is checked one itemset's rules at a time.
//
// Several processes: each gives its share of the transactions and reads the
// same file; every count array is added over them (CountSum), and every call
// depends only on the file and on summed counts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/verify.h"
#include "check/verify_rule_values.h"
#include "data/item_labels.h"
#include "data/transaction_list.h"
#include "mining/count_sum.h"
#include "results/read/rule_file.h"

namespace apriori::check {

// p / q as given ("0.8" is 8/10), with its text for messages.
struct RuleFraction {
  std::int64_t numerator = 0;
  std::int64_t denominator = 1;
  std::string text = "0";
};

// A minimum of another measure: its exact value at least p / q (p may be negative).
struct RuleMinimum {
  results::RuleValue value = results::kLeverage;
  RuleFraction minimum;
};

struct RuleCheckOptions {
  RuleFraction minConfidence;           // supp(XY) q >= p supp(X)
  std::optional<RuleFraction> minLift;  // supp(XY) N q >= p supp(X) supp(Y)
  std::vector<RuleMinimum> minimums;    // every one met
  // Every item of the antecedent (consequent) among these, ascending item ids.
  std::optional<std::vector<int>> antecedentItems;
  std::optional<std::vector<int>> consequentItems;
  bool singleConsequent = false;                 // one item on the right
  int maxSize = 0;                               // X u Y of at most this many items (0: any)
  std::optional<std::uint64_t> top;              // the file holds the best K only
  results::RuleValue by = results::kConfidence;  // ... by this value (kRelativeSupport: support)
  std::optional<std::uint64_t> maxRules;         // the file holds at most this many
  ValuePrecision precision = ValuePrecision::sixDigits;
  const mining::CountSum* sum = nullptr;
  int shownLimit = 5;
  CheckProgress* progress = nullptr;  // where the check stands, for a display
};

class RuleCheck final : public results::RuleReceiver {
 public:
  // Counts the items and enumerates the frequent itemsets at once. `labels`
  // (may be null) name the items in messages and must outlive this object,
  // as must `data` (and the sum of the options). Never throws: running out
  // of memory is a problem in the report.
  RuleCheck(const data::TransactionList& data, std::int64_t minSupport,
            const data::ItemLabels* labels, const RuleCheckOptions& options);
  ~RuleCheck() override;
  RuleCheck(const RuleCheck&) = delete;
  RuleCheck& operator=(const RuleCheck&) = delete;

  // Each rule read, in the order of the file. May throw std::bad_alloc.
  void rule(const results::ReadRule& rule) override;
  void problem(std::int64_t line, const std::string& text) override;
  // The verdict, once every rule has been given. Never throws.
  CheckReport finish();

 private:
  class State;
  std::unique_ptr<State> state_;
};

}  // namespace apriori::check
