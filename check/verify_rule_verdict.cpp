// The verdict of a rule check (verify_rules.h): what the groups of rules
// left unreported, --top and --max-rules, and the summary.
#include <algorithm>
#include <new>
#include <stdexcept>

#include "check/verify_rule_state.h"

CheckReport RuleCheck::State::finish() {
  if (o_.progress != nullptr) o_.progress->stage(CheckProgress::Stage::searching);
  try {
    if (ready_) {
      groups_->finish([&](std::uint32_t z, std::uint64_t mask, const RuleCounts& counts) {
        unreported(z, mask, counts);
      });
      checkCounts();
    }
  } catch (const std::bad_alloc&) {
    problems_.add("not checked to the end: out of memory");
  } catch (const std::length_error&) {
    problems_.add("not checked to the end: out of memory");
  }
  CheckReport report;
  report.problems = problems_.count();
  report.pass = report.problems == 0;
  report.shown = std::move(problems_.shown());
  report.summary = summary();
  return report;
}

void RuleCheck::State::notChecked() {
  ready_ = false;
  problems_.add("not checked: out of memory");
}

// --top: the worst rule reported, by the value ranked.
void RuleCheck::State::keepWorst(const RuleCounts& counts, std::int64_t line) {
  const ExactValue value = exactValue(o_.by, counts);
  if (worst_ && compareExact(value, worst_->value) >= 0) return;
  worst_ = Ranked{value, label(), line};
}

// A rule that meets the thresholds and is not in the file.
void RuleCheck::State::unreported(std::uint32_t z, std::uint64_t mask, const RuleCounts& counts) {
  if (o_.top) {
    const ExactValue value = exactValue(o_.by, counts);
    if (!bestLeftOut_ || compareExact(value, bestLeftOut_->value) > 0) {
      bestLeftOut_ = Ranked{value, show(groups_->items(z), mask), 0};
    }
    return;
  }
  say(0, [&] {
    return "missing: " + show(groups_->items(z), mask) + " (support " +
           std::to_string(counts.both) + ", confidence " +
           showValue(toDouble(exactValue(kConfidence, counts)), o_.precision) +
           ") meets the thresholds but is not reported";
  });
}

std::string RuleCheck::State::byName() const {
  return o_.by == kRelativeSupport ? "support" : std::string(kRuleValueNames[o_.by]);
}

// --top and --max-rules: how many rules, and (top) the best left out.
void RuleCheck::State::checkCounts() {
  const std::uint64_t reported = groups_->reported();
  const std::uint64_t matching = groups_->matching();
  if (o_.maxRules && static_cast<std::uint64_t>(rules_) > *o_.maxRules) {
    problems_.add(showCount(rules_, "rule") + " reported, more than the maximum of " +
                  std::to_string(*o_.maxRules));
  }
  if (!o_.top) return;
  const std::uint64_t wanted = std::min(*o_.top, matching);
  if (static_cast<std::uint64_t>(rules_) > *o_.top) {
    problems_.add(showCount(rules_, "rule") + " reported, more than the " +
                  std::to_string(*o_.top) + " best asked for");
  } else if (reported < wanted) {
    problems_.add("only " + std::to_string(reported) + " of the " + std::to_string(wanted) +
                  " best rules by " + byName() + " are reported (" +
                  showCount(static_cast<std::int64_t>(matching), "rule") + " meet the thresholds)");
  }
  if (worst_ && bestLeftOut_ && compareExact(bestLeftOut_->value, worst_->value) > 0) {
    problems_.add("not the best: " + bestLeftOut_->rule + " (" + byName() + " " +
                  showValue(toDouble(bestLeftOut_->value), o_.precision) +
                  ") is not reported, but " + worst_->rule + " (line " +
                  std::to_string(worst_->line) + ", " + byName() + " " +
                  showValue(toDouble(worst_->value), o_.precision) + ") is");
  }
}

std::string RuleCheck::State::summary() const {
  std::string text = showCount(rules_, "rule");
  if (ready_) text += " from " + showCount(frequent_.size(), "frequent itemset");
  text += " at minimum support " + std::to_string(min_);
  if (transactions_ >= 0) text += " of " + showCount(transactions_, "transaction");
  text += ", confidence " + o_.minConfidence.text;
  if (o_.minLift) text += ", lift " + o_.minLift->text;
  for (const RuleMinimum& m : o_.minimums) {
    text += ", " + std::string(kRuleValueNames[m.value]) + " " + m.minimum.text;
  }
  if (o_.antecedentItems) text += ", antecedents within " + show(*o_.antecedentItems);
  if (o_.consequentItems) text += ", consequents within " + show(*o_.consequentItems);
  if (o_.singleConsequent) text += ", single consequents";
  if (o_.maxSize > 0) text += ", itemsets of at most " + showCount(o_.maxSize, "item");
  if (o_.top) text += ", the " + std::to_string(*o_.top) + " best by " + byName();
  if (o_.maxRules) text += ", at most " + showCount(*o_.maxRules, "rule");
  if (!ready_) return text;
  text += "; checked: every rule's supports recounted, its measures recomputed (";
  text +=
      o_.precision == ValuePrecision::sixDigits ? "to 6 significant digits" : "to a relative 1e-12";
  text += "), the thresholds, duplicates, and that ";
  text += o_.top ? "no rule left out is better than one reported ("
                 : "every rule meeting the thresholds is reported (";
  text += showCount(static_cast<std::int64_t>(groups_->matching()), "rule") + " of " +
          showCount(static_cast<std::int64_t>(frequent_.size()), "frequent itemset") + ", " +
          showCount(counted_, "extension") + " counted to find them)";
  return text;
}
