/*
 * Checks rules, handed over one at a time, against supports recounted from the transactions, then
 * looks for rules that should have been reported but were not. Building the State does the
 * groundwork: it counts the items, enumerates the frequent itemsets into a table and sets up the
 * splits and groups over it. Each rule then has its sides sorted, its three supports found, its
 * values and thresholds compared, and is recorded in its group; finish gets back from the groups
 * what was not recorded. The sides and itemset id of the current rule live in members that the
 * next rule overwrites, so the helpers depend on the order in which rule calls them.
 */
#include "mining/check/verify_rules.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "mining/check/verify_counts.h"
#include "mining/check/verify_frequent.h"
#include "mining/check/verify_levels.h"
#include "mining/check/verify_rule_groups.h"
#include "mining/check/verify_rule_splits.h"
#include "mining/check/verify_tids.h"
#include "results/formatting.h"

// Refers to the transactions and the labels, which must outlive it, but keeps its own copy of the
// options.
class RuleCheck::State {
 public:
  State(const TransactionList& data, std::int64_t minSupport, const ItemLabels* labels,
        const RuleCheckOptions& options)
      : data_(data),
        min_(minSupport),
        labels_(labels),
        o_(options),
        problems_(options.shownLimit),
        rows_(data, options.sum) {
    // Both exceptions can come from a container that cannot grow. Caught here, they leave an
    // object with ready_ false that can still count rules and give a failing report.
    try {
      prepare();
    } catch (const std::bad_alloc&) {
      notChecked();
    } catch (const std::length_error&) {
      notChecked();
    }
  }

  void problem(std::int64_t line, const std::string& text) { problems_.add(line, text); }

  void rule(const ReadRule& r) {
    // Counted before the tests, so the summary and the limits on the number of rules include lines
    // that fail them.
    ++rules_;
    if (!ready_) return;
    if (!sides(r)) return;
    const RuleCounts counts = countsOf();
    const std::int64_t line = r.line;
    if (r.support != counts.both) {
      say(line, [&] {
        return label() + ": support " + std::to_string(r.support) + " reported, " +
               std::to_string(counts.both) + " recounted";
      });
    }
    // When one transaction holds the whole rule, both sides and the transaction count are at least
    // 1 too, so the ratios have divisors above zero.
    if (counts.both >= 1) compareValues(r, counts);
    // A rule whose itemset is not in the table fails here, so zId_ is a real id when the groups
    // receive it.
    if (!qualifies(line, counts)) return;
    const std::uint64_t mask = consequentMask();
    groups_->add(zId_, mask, line);
    if (o_.top) keepWorst(counts, line);
  }

  CheckReport finish() {
    try {
      if (ready_) {
        // Must run before checkCounts, because the callback fills bestLeftOut_, which is compared
        // there with the worst rule reported.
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

 private:
  void notChecked() {
    ready_ = false;
    problems_.add("not checked: out of memory");
  }

  // Each step feeds the next, and ready_ is set last, so a bad minimum or an exception on the way
  // leaves the rules counted but not checked.
  void prepare() {
    if (min_ < 1) {
      problems_.add("minimum support " + std::to_string(min_) + ": it must be at least 1");
      return;
    }
    itemCounts_ = rows_.countItems();
    transactions_ = itemCounts_.back();
    // The index is given the whole item range, not just the frequent items, since countsOf also
    // counts itemsets missing from the table.
    std::vector<int> items(static_cast<std::size_t>(std::max(data_.numItems, 0)));
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = static_cast<int>(i);
    tids_.emplace(data_, items);
    // A negative limit becomes 0; countsOf takes 0 or less as no limit.
    const auto maxSize = static_cast<std::size_t>(std::max(o_.maxSize, 0));
    const FrequentFigures figures = enumerateFrequent(
        rows_, *tids_, itemCounts_, min_, maxSize,
        [&](std::span<const int> set, std::int64_t support) { frequent_.add(set, support); });
    counted_ = figures.counted;
    frequent_.buildIndex();
    splits_.emplace(frequent_, o_.minConfidence, o_.minLift, o_.singleConsequent, transactions_);
    // The callback captures `this`, so the State must stay at one address; RuleCheck holds it
    // through a pointer.
    groups_.emplace(frequent_, *splits_, problems_,
                    [this](std::span<const int> z, std::uint64_t mask) { return show(z, mask); });
    ready_ = true;
  }

  // Formats a problem only while problems are shown.
  template <class Text>
  void say(std::int64_t line, Text&& text) {
    if (!problems_.showing()) return problems_.skip();
    problems_.add(line, text());
  }

  std::string show(std::span<const int> items) const {
    return labels_ != nullptr ? showItemset(items, *labels_) : showItemset(items);
  }
  // "{a} -> {b c}": the rule of `z` whose consequent is `mask`.
  std::string show(std::span<const int> z, std::uint64_t mask) const {
    std::vector<int> x;
    std::vector<int> y;
    // Bit p of the mask stands for position p of `z`: {2 5 9} with mask 4 (binary 100) gives {2 5}
    // -> {9}.
    for (std::size_t p = 0; p < z.size(); ++p) ((mask >> p) & 1 ? y : x).push_back(z[p]);
    return show(x) + " -> " + show(y);
  }
  std::string label() const { return show(x_) + " -> " + show(y_); }

  // Sorts each side; false, naming the line, when an item is there twice.
  bool sides(const ReadRule& r) {
    x_.assign(r.antecedent.begin(), r.antecedent.end());
    y_.assign(r.consequent.begin(), r.consequent.end());
    std::ranges::sort(x_);
    std::ranges::sort(y_);
    for (const auto* side : {&x_, &y_}) {
      // The side is sorted, so equal items are neighbours.
      const auto twice = std::ranges::adjacent_find(*side);
      if (twice == side->end()) continue;
      const int item = *twice;
      say(r.line, [&] {
        return show(x_) + " -> " + show(y_) + ": item " + show(std::span(&item, 1)) + " twice in " +
               (side == &x_ ? "the antecedent" : "the consequent");
      });
      return false;
    }
    z_.clear();
    std::ranges::set_union(x_, y_, std::back_inserter(z_));
    // A union smaller than the two sides together means a shared item: {1 2} and {2 3} give 3
    // items, not 4.
    if (z_.size() < x_.size() + y_.size()) {
      std::vector<int> both;
      std::ranges::set_intersection(x_, y_, std::back_inserter(both));
      say(r.line, [&] { return label() + ": " + show(both) + " on both sides"; });
      return false;
    }
    // A consequent is stored as a 64-bit mask with one bit per item of z_, so 64 items are the
    // most it can describe.
    if (z_.size() > 64) {
      say(r.line, [&] {
        return label() + ": " + std::to_string(z_.size()) +
               " items; rules of more than 64 cannot be checked";
      });
      return false;
    }
    return true;
  }

  // The three supports: looked up among the frequent itemsets, or counted.
  RuleCounts countsOf() {
    RuleCounts counts;
    counts.transactions = transactions_;
    // Cleared first, so that the id of the previous rule cannot stay behind when this itemset is
    // not found.
    zId_ = kNoItemset;
    // An itemset above the size limit is not looked up but goes straight to the count below.
    if (o_.maxSize <= 0 || z_.size() <= static_cast<std::size_t>(o_.maxSize)) {
      if (const std::optional<std::size_t> at = frequent_.find(z_)) {
        zId_ = groups_->id(z_.size(), *at);
        counts.both = frequent_.support(z_.size(), *at);
        const std::optional<std::int64_t> x = frequent_.supportOf(x_);
        const std::optional<std::int64_t> y = frequent_.supportOf(y_);
        // Should either side be absent from the table, the three supports are counted below, while
        // zId_ keeps the id already found.
        if (x && y) {
          counts.antecedent = *x;
          counts.consequent = *y;
          return counts;
        }
      }
    }
    TidSet tid;
    std::int64_t local[3];
    tids_->ofItems(z_, tid);
    local[0] = tid.count;
    tids_->ofItems(x_, tid);
    local[1] = tid.count;
    tids_->ofItems(y_, tid);
    local[2] = tid.count;
    // The three counts cover the transactions of this process; one call adds them over the
    // processes, in the order whole rule, antecedent, consequent.
    rows_.total(local);
    counts.both = local[0];
    counts.antecedent = local[1];
    counts.consequent = local[2];
    return counts;
  }

  void compareValues(const ReadRule& r, const RuleCounts& counts) {
    for (std::size_t v = 0; v < kRuleValues; ++v) {
      // The relative support is optional in the input, so a rule without it has nothing to
      // compare.
      if (v == kRelativeSupport && !r.hasRelativeSupport) continue;
      const double exact = toDouble(exactValue(static_cast<RuleValue>(v), counts));
      // The precision of the options decides how close is equal, so a value rounded when it was
      // written need not match to the last bit.
      if (sameValue(r.values[v], exact, o_.precision)) continue;
      say(r.line, [&] {
        return label() + ": " + std::string(kRuleValueNames[v]) + " " +
               showValue(r.values[v], o_.precision) + " reported, " +
               showValue(exact, o_.precision) + " recounted";
      });
    }
  }

  // The thresholds, on the recounted supports; names each one missed.
  bool qualifies(std::int64_t line, const RuleCounts& c) {
    bool meets = true;
    // Returns at once because an infrequent itemset is not in the table either, and the next test
    // would blame the size limit for that.
    if (c.both < min_) {
      say(line, [&] {
        return label() + ": support " + std::to_string(c.both) +
               " recounted, below the minimum support " + std::to_string(min_);
      });
      return false;
    }
    // The support is sufficient here, so the size limit is what kept the itemset out of the table,
    // for example 5 items with a maximum of 4.
    if (zId_ == kNoItemset) {
      say(line, [&] {
        return label() + ": drawn from " + show(z_) + " of " + std::to_string(z_.size()) +
               " items, above the maximum size " + std::to_string(o_.maxSize);
      });
      // Goes on after a miss, so that a rule failing several thresholds gets a line for each.
      meets = false;
    }
    if (!meetsConfidence(o_.minConfidence, c)) {
      say(line, [&] {
        return label() + ": confidence " +
               showValue(toDouble(exactValue(kConfidence, c)), o_.precision) + " (" +
               std::to_string(c.both) + " of " + std::to_string(c.antecedent) +
               "), below the minimum " + o_.minConfidence.text;
      });
      meets = false;
    }
    if (o_.minLift && !meetsLift(*o_.minLift, c)) {
      say(line, [&] {
        return label() + ": lift " + showValue(toDouble(exactValue(kLift, c)), o_.precision) +
               ", below the minimum " + o_.minLift->text;
      });
      meets = false;
    }
    if (o_.singleConsequent && y_.size() > 1) {
      say(line, [&] {
        return label() + ": " + std::to_string(y_.size()) +
               " items on the right; only single consequents were asked for";
      });
      meets = false;
    }
    return meets;
  }

  std::uint64_t consequentMask() const {
    std::uint64_t mask = 0;
    for (int item : y_) {
      // y_ is part of z_, so lower_bound lands on the item itself. With z_ {2 5 9} and y_ {5 9},
      // positions 1 and 2 give mask 6. At most 64 items keep the shift below 64.
      mask |= std::uint64_t{1} << (std::ranges::lower_bound(z_, item) - z_.begin());
    }
    return mask;
  }

  // --top: the worst rule reported, by the value ranked.
  void keepWorst(const RuleCounts& counts, std::int64_t line) {
    const ExactValue value = exactValue(o_.by, counts);
    // On a tie the rule read first stays.
    if (worst_ && compareExact(value, worst_->value) >= 0) return;
    worst_ = Ranked{value, label(), line};
  }

  // A rule that meets the thresholds and is not in the file.
  void unreported(std::uint32_t z, std::uint64_t mask, const RuleCounts& counts) {
    // With --top, leaving rules out is expected, so just the best of them is kept for checkCounts;
    // otherwise each one is a problem of its own.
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

  std::string byName() const {
    // Relative support is the support divided by the same transaction count for each rule, so
    // ranking by either gives the same order.
    return o_.by == kRelativeSupport ? "support" : std::string(kRuleValueNames[o_.by]);
  }

  // --top and --max-rules: how many rules, and (top) the best left out.
  void checkCounts() {
    const std::uint64_t reported = groups_->reported();
    const std::uint64_t matching = groups_->matching();
    // Uses rules_, the lines read, rather than the rules recorded in the groups, so lines that
    // failed a test count towards the maximum.
    if (o_.maxRules && static_cast<std::uint64_t>(rules_) > *o_.maxRules) {
      problems_.add(showCount(rules_, "rule") + " reported, more than the maximum of " +
                    std::to_string(*o_.maxRules));
    }
    if (!o_.top) return;
    // When fewer rules match than were asked for, the matching ones suffice: 100 asked and 40
    // matching makes 40 wanted.
    const std::uint64_t wanted = std::min(*o_.top, matching);
    if (static_cast<std::uint64_t>(rules_) > *o_.top) {
      problems_.add(showCount(rules_, "rule") + " reported, more than the " +
                    std::to_string(*o_.top) + " best asked for");
    } else if (reported < wanted) {
      problems_.add("only " + std::to_string(reported) + " of the " + std::to_string(wanted) +
                    " best rules by " + byName() + " are reported (" +
                    showCount(static_cast<std::int64_t>(matching), "rule") +
                    " meet the thresholds)");
    }
    // Strictly greater, so a tie for the last place may go either way: for the best 2 of 0.9, 0.8
    // and 0.8, either rule with 0.8 will do.
    if (worst_ && bestLeftOut_ && compareExact(bestLeftOut_->value, worst_->value) > 0) {
      problems_.add("not the best: " + bestLeftOut_->rule + " (" + byName() + " " +
                    showValue(toDouble(bestLeftOut_->value), o_.precision) +
                    ") is not reported, but " + worst_->rule + " (line " +
                    std::to_string(worst_->line) + ", " + byName() + " " +
                    showValue(toDouble(worst_->value), o_.precision) + ") is");
    }
  }

  std::string summary() const {
    std::string text = showCount(rules_, "rule");
    if (ready_) text += " from " + showCount(frequent_.size(), "frequent itemset");
    text += " at minimum support " + std::to_string(min_);
    // transactions_ is -1 when the preparation stopped before the items were counted.
    if (transactions_ >= 0) text += " of " + showCount(transactions_, "transaction");
    text += ", confidence " + o_.minConfidence.text;
    if (o_.minLift) text += ", lift " + o_.minLift->text;
    if (o_.singleConsequent) text += ", single consequents";
    if (o_.maxSize > 0) text += ", itemsets of at most " + showCount(o_.maxSize, "item");
    if (o_.top) text += ", the " + std::to_string(*o_.top) + " best by " + byName();
    if (o_.maxRules) text += ", at most " + showCount(*o_.maxRules, "rule");
    // Without a finished preparation there are no checks to list, and groups_, read below, may be
    // empty.
    if (!ready_) return text;
    text += "; checked: every rule's supports recounted, its measures recomputed (";
    text += o_.precision == ValuePrecision::sixDigits ? "to 6 significant digits"
                                                      : "to a relative 1e-12";
    text += "), the thresholds, duplicates, and that ";
    text += o_.top ? "no rule left out is better than one reported ("
                   : "every rule meeting the thresholds is reported (";
    text += showCount(static_cast<std::int64_t>(groups_->matching()), "rule") + " of " +
            showCount(static_cast<std::int64_t>(frequent_.size()), "frequent itemset") + ", " +
            showCount(counted_, "extension") + " counted to find them)";
    return text;
  }

  // Marks a rule whose itemset was not found in the table.
  static constexpr std::uint32_t kNoItemset = std::numeric_limits<std::uint32_t>::max();

  // Keeps the rule as text, because x_ and y_ are overwritten by the next rule. The line is 0 for
  // a rule left out.
  struct Ranked {
    ExactValue value;
    std::string rule;
    std::int64_t line;
  };

  const TransactionList& data_;
  std::int64_t min_;
  const ItemLabels* labels_;
  const RuleCheckOptions o_;
  VerifyProblems problems_;
  VerifyCounter rows_;
  bool ready_ = false;
  std::vector<std::int64_t> itemCounts_;
  std::int64_t transactions_ = -1;
  // Optional because prepare builds it, as it does splits_ and groups_, inside the constructor's
  // try block rather than in the member list.
  std::optional<TidIndex> tids_;
  ItemsetTable frequent_;
  std::int64_t counted_ = 0;
  std::optional<RuleSplits> splits_;
  // Built from frequent_, splits_ and problems_ and declared after them, so it is destroyed before
  // them.
  std::optional<RuleGroups> groups_;
  std::int64_t rules_ = 0;  // lines that hold a rule
  std::vector<int> x_, y_, z_;
  std::uint32_t zId_ = kNoItemset;
  std::optional<Ranked> worst_;
  std::optional<Ranked> bestLeftOut_;
};

RuleCheck::RuleCheck(const TransactionList& data, std::int64_t minSupport, const ItemLabels* labels,
                     const RuleCheckOptions& options)
    : state_(std::make_unique<State>(data, minSupport, labels, options)) {}

// Defined here, where State is complete, because destroying the owned State needs its full type.
RuleCheck::~RuleCheck() = default;

void RuleCheck::rule(const ReadRule& rule) { state_->rule(rule); }

void RuleCheck::problem(std::int64_t line, const std::string& text) { state_->problem(line, text); }

CheckReport RuleCheck::finish() { return state_->finish(); }
