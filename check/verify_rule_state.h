// The state of one rule check (verify_rules.h): what it found out before
// the first rule (the item counts, the frequent itemsets and the groups of
// their rules) and the rule being judged. What it finds goes to the
// verdict (verify_rule_verdict.h).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check/verify_counts.h"
#include "check/verify_rule_groups.h"
#include "check/verify_rule_splits.h"
#include "check/verify_rule_verdict.h"
#include "check/verify_rules.h"
#include "check/verify_tids.h"

namespace apriori::check {

class RuleCheck::State {
 public:
  State(const data::TransactionList& data, std::int64_t minSupport, const data::ItemLabels* labels,
        const RuleCheckOptions& options);

  void problem(std::int64_t line, const std::string& text) { verdict_.problems().add(line, text); }
  void rule(const results::ReadRule& r);
  CheckReport finish();

 private:
  void notChecked();
  void prepare();
  // Sorts each side; false, naming the line, when an item is there twice.
  bool sides(const results::ReadRule& r);
  // The three supports: looked up among the frequent itemsets, or counted.
  RuleCounts countsOf();
  void compareValues(const results::ReadRule& r, const RuleCounts& counts);
  // The thresholds, on the recounted supports; names each one missed.
  bool qualifies(std::int64_t line, const RuleCounts& c);
  std::uint64_t consequentMask() const;

  template <class Text>
  void say(std::int64_t line, Text&& text) {
    verdict_.say(line, std::forward<Text>(text));
  }
  std::string show(std::span<const int> items) const { return verdict_.show(items); }
  // "{a} -> {b c}": the rule of `z` whose consequent is `mask`.
  std::string show(std::span<const int> z, std::uint64_t mask) const {
    std::vector<int> x;
    std::vector<int> y;
    for (std::size_t p = 0; p < z.size(); ++p) ((mask >> p) & 1 ? y : x).push_back(z[p]);
    return show(x) + " -> " + show(y);
  }
  std::string label() const { return show(x_) + " -> " + show(y_); }

  static constexpr std::uint32_t kNoItemset = std::numeric_limits<std::uint32_t>::max();

  const data::TransactionList& data_;
  std::int64_t min_;
  const RuleCheckOptions o_;
  RuleVerdict verdict_;
  VerifyCounter rows_;
  bool ready_ = false;
  std::vector<std::int64_t> itemCounts_;
  std::int64_t transactions_ = -1;
  std::optional<TidIndex> tids_;
  containers::ItemsetTable frequent_;
  std::int64_t counted_ = 0;
  std::optional<RuleSplits> splits_;
  std::optional<RuleGroups> groups_;
  std::int64_t rules_ = 0;  // lines that hold a rule
  std::vector<int> x_, y_, z_;
  std::uint32_t zId_ = kNoItemset;
};

}  // namespace apriori::check
