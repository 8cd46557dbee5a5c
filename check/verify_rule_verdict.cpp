/*
 * Gathers the findings of a rule check and words them as a report. While rules are judged,
 * reported() keeps the lowest ranked one in the file and, under --top, leftOut() keeps the highest
 * ranked one absent from it. checkCounts() then compares these two and the totals with the limits.
 * It has to run before report(), because the problems it adds decide whether the check passes.
 */
#include "check/verify_rule_verdict.h"

#include <algorithm>

#include "check/verify_rules.h"
#include "results/formatting.h"

namespace apriori::check {

RuleVerdict::RuleVerdict(const RuleCheckOptions& options, const data::ItemLabels* labels)
    : o_(options),
      labels_(labels),
      by_(options.by),
      top_(options.top.has_value()),
      problems_(options.shownLimit) {}

std::string RuleVerdict::show(std::span<const int> items) const {
  return labels_ != nullptr ? results::showItemset(items, *labels_) : mining::showItemset(items);
}

// The confidence is printed in the precision of the file, so counts of 2 in 3 read 0.666667 with
// six digits and can be compared with the file's own numbers.
std::string RuleVerdict::missing(const std::string& name, const RuleCounts& counts) const {
  return "missing: " + name + " (support " + std::to_string(counts.both) + ", confidence " +
         showValue(toDouble(exactValue(results::kConfidence, counts)), o_.precision) +
         ") meets the thresholds but is not reported";
}

std::string RuleVerdict::byName() const {
  return by_ == results::kRelativeSupport ? "support" : std::string(results::kRuleValueNames[by_]);
}

// A duplicate or failing line counts in `rules` but not in `reported`. With --top 3, five matching
// rules and a file of three lines, two of them the same rule, the upper limit holds but only 2 of
// the 3 wanted are there.
void RuleVerdict::checkCounts(std::int64_t rules, std::uint64_t reported, std::uint64_t matching) {
  if (o_.maxRules && static_cast<std::uint64_t>(rules) > *o_.maxRules) {
    problems_.add(mining::showCount(rules, "rule") + " reported, more than the maximum of " +
                  std::to_string(*o_.maxRules));
  }
  if (!o_.top) return;
  // Fewer matches than asked for lower the target: --top 10 with 4 matching rules wants 4.
  const std::uint64_t wanted = std::min(*o_.top, matching);
  if (static_cast<std::uint64_t>(rules) > *o_.top) {
    problems_.add(mining::showCount(rules, "rule") + " reported, more than the " +
                  std::to_string(*o_.top) + " best asked for");
  } else if (reported < wanted) {
    problems_.add("only " + std::to_string(reported) + " of the " + std::to_string(wanted) +
                  " best rules by " + byName() + " are reported (" +
                  mining::showCount(static_cast<std::int64_t>(matching), "rule") +
                  " meet the thresholds)");
  }
  // Either side is empty when no qualifying rule was reported or none was left out, and then there
  // is nothing to rank. The fractions are compared exactly, so the two values in the message may
  // look alike once cut to six digits.
  if (worst_ && bestLeftOut_ && compareExact(bestLeftOut_->value, worst_->value) > 0) {
    problems_.add("not the best: " + bestLeftOut_->rule + " (" + byName() + " " +
                  showValue(toDouble(bestLeftOut_->value), o_.precision) +
                  ") is not reported, but " + worst_->rule + " (line " +
                  std::to_string(worst_->line) + ", " + byName() + " " +
                  showValue(toDouble(worst_->value), o_.precision) + ") is");
  }
}

CheckReport RuleVerdict::report(const RuleFigures& figures) {
  CheckReport report;
  report.problems = problems_.count();
  // Passing rests on the number of problems, not on how many texts are shown.
  report.pass = report.problems == 0;
  report.shown = std::move(problems_.shown());
  report.summary = summary(figures);
  return report;
}

std::string RuleVerdict::summary(const RuleFigures& figures) const {
  std::string text = mining::showCount(figures.rules, "rule");
  // The number of frequent itemsets means something only after the enumeration; without it the
  // line leaves the figure out instead of showing 0.
  if (figures.checked) text += " from " + mining::showCount(figures.frequent, "frequent itemset");
  text += " at minimum support " + std::to_string(figures.minSupport);
  if (figures.transactions >= 0)
    text += " of " + mining::showCount(figures.transactions, "transaction");
  text += ", confidence " + o_.minConfidence.text;
  if (o_.minLift) text += ", lift " + o_.minLift->text;
  for (const RuleMinimum& m : o_.minimums) {
    text += ", " + std::string(results::kRuleValueNames[m.value]) + " " + m.minimum.text;
  }
  if (o_.antecedentItems) text += ", antecedents within " + show(*o_.antecedentItems);
  if (o_.consequentItems) text += ", consequents within " + show(*o_.consequentItems);
  if (o_.singleConsequent) text += ", single consequents";
  if (o_.maxSize > 0) text += ", itemsets of at most " + mining::showCount(o_.maxSize, "item");
  if (o_.top) text += ", the " + std::to_string(*o_.top) + " best by " + byName();
  if (o_.maxRules) text += ", at most " + mining::showCount(*o_.maxRules, "rule");
  // Without the enumeration the text ends with the settings, so it does not claim recounts or
  // completeness that were never established.
  if (!figures.checked) return text;
  text += "; checked: every rule's supports recounted, its measures recomputed (";
  text +=
      o_.precision == ValuePrecision::sixDigits ? "to 6 significant digits" : "to a relative 1e-12";
  text += "), the thresholds, duplicates, and that ";
  // Under --top, absent rules are allowed as long as none ranks above a reported one, so the
  // weaker statement is made.
  text += o_.top ? "no rule left out is better than one reported ("
                 : "every rule meeting the thresholds is reported (";
  text += mining::showCount(static_cast<std::int64_t>(figures.matching), "rule") + " of " +
          mining::showCount(figures.frequent, "frequent itemset") + ", " +
          mining::showCount(figures.counted, "extension") + " counted to find them)";
  return text;
}

}  // namespace apriori::check
