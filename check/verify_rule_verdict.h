// The verdict of a rule check (verify_rules.h): the problems found, what
// --top ranks (the worst rule reported, the best left out), the counts --top
// and --max-rules bound, and the summary line. The rules themselves are
// judged by RuleCheck::State (verify_rule_state.h), which hands over here
// what it found.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "check/verify.h"
#include "check/verify_problems.h"
#include "check/verify_rule_values.h"
#include "data/item_labels.h"

namespace apriori::check {

struct RuleCheckOptions;

// What the summary reports of a check beside its options.
struct RuleFigures {
  std::int64_t rules = 0;  // lines that hold a rule
  std::int64_t minSupport = 0;
  std::int64_t transactions = -1;  // below 0: not counted
  bool checked = false;            // the frequent itemsets were enumerated
  std::int64_t frequent = 0;       // ... so many
  std::uint64_t matching = 0;      // rules that meet the thresholds
  std::int64_t counted = 0;        // extensions counted to find them
};

class RuleVerdict {
 public:
  // Both must outlive this object; `labels` (may be null) name the items.
  RuleVerdict(const RuleCheckOptions& options, const data::ItemLabels* labels);

  VerifyProblems& problems() { return problems_; }
  // Formats a problem only while problems are shown.
  template <class Text>
  void say(std::int64_t line, Text&& text) {
    if (!problems_.showing()) return problems_.skip();
    problems_.add(line, text());
  }

  // "{milk bread}": items by their labels, or by number without labels.
  std::string show(std::span<const int> items) const;

  // --top: a rule reported on `line` that meets the thresholds; `name()`
  // names it when it is the worst so far.
  template <class Name>
  void reported(const RuleCounts& counts, std::int64_t line, Name&& name) {
    const ExactValue value = exactValue(by_, counts);
    if (worst_ && compareExact(value, worst_->value) >= 0) return;
    worst_ = Ranked{value, name(), line};
  }
  // A rule that meets the thresholds and is not in the file: under --top the
  // best such is kept for the end, otherwise it is a problem; `name()` names it.
  template <class Name>
  void leftOut(const RuleCounts& counts, Name&& name) {
    if (top_) {
      const ExactValue value = exactValue(by_, counts);
      if (!bestLeftOut_ || compareExact(value, bestLeftOut_->value) > 0) {
        bestLeftOut_ = Ranked{value, name(), 0};
      }
      return;
    }
    say(0, [&] { return missing(name(), counts); });
  }
  // Once every rule is in: --top and --max-rules, from the rules read, the
  // distinct ones reported that meet the thresholds and all that do.
  void checkCounts(std::int64_t rules, std::uint64_t reported, std::uint64_t matching);

  CheckReport report(const RuleFigures& figures);

 private:
  std::string missing(const std::string& name, const RuleCounts& counts) const;
  std::string byName() const;
  std::string summary(const RuleFigures& figures) const;

  struct Ranked {
    ExactValue value;
    std::string rule;
    std::int64_t line;
  };

  const RuleCheckOptions& o_;
  const data::ItemLabels* labels_;
  results::RuleValue by_;
  bool top_;
  VerifyProblems problems_;
  std::optional<Ranked> worst_;
  std::optional<Ranked> bestLeftOut_;
};

}  // namespace apriori::check
