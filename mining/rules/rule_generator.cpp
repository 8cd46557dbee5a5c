/*
 * Splits each frequent itemset Z into rules X -> Y by growing the consequent Y one item at a time.
 * For each itemset the source visits, testLevel() checks the consequents of one size and
 * joinLevel() builds the next size from those that met the confidence. Passing rules go through
 * offer(), which emits them at once or hands them to a top-K collector that finish() drains. The
 * first problem, limit or stop request sets a status, and later itemsets are then ignored.
 */
#include "mining/rules/rule_generator.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <vector>

#include "mining/rules/top_rules.h"

namespace apriori::mining {

namespace {

// Consequents are sets of positions within Z, one bit each.
using Mask = std::uint64_t;
constexpr std::size_t kMaxItems = 64;

// For example 0b0110 gives 0b0100. m must not be 0, as the shift count would be negative.
Mask highestBit(Mask m) { return Mask{1} << (63 - std::countl_zero(m)); }

// Item supports looked up once: every rule with a one-item consequent needs one.
constexpr int kMaxCachedItem = 1 << 24;

class Generator {
 public:
  Generator(const FrequentSource& source, std::int64_t transactions, const RuleOptions& options,
            const std::function<void(const Rule&)>& emit)
      : source_(source), n_(transactions), options_(options), emit_(emit) {
    if (options.top) top_.emplace(options.top->count, options.top->by, transactions);
  }

  void itemset(std::span<const int> z, std::int64_t support);
  RuleOutcome finish();
  bool stopped() const { return outcome_.status != RuleStatus::complete; }

 private:
  void joinLevel();
  bool testLevel(std::span<const int> z, std::int64_t both, std::size_t m);
  std::int64_t itemSupport(int item);
  bool checkSupport(std::span<const int> items, std::int64_t support, std::span<const int> z,
                    std::int64_t both);
  void offer(const Rule& rule);
  // Only records the outcome and does not unwind, so callers must return or check stopped()
  // afterwards.
  void stop(RuleStatus status, std::string message) {
    outcome_.status = status;
    outcome_.message = std::move(message);
  }

  const FrequentSource& source_;
  const std::int64_t n_;
  const RuleOptions& options_;
  const std::function<void(const Rule&)>& emit_;
  std::optional<TopRules> top_;
  RuleOutcome outcome_;
  std::uint64_t sinceStopAsked_ = 0;
  // Reused for every itemset: no allocation once they have grown.
  std::vector<Mask> level_, candidates_, sorted_;
  std::vector<int> antecedents_, consequents_;  // one after another, flat
  std::vector<std::int64_t> antecedentSupports_, consequentSupports_;
  // Indices into candidates_ of those that met the confidence. The antecedent arrays are indexed
  // by candidate, the consequent arrays by place in this list.
  std::vector<std::size_t> passing_;
  std::vector<std::int64_t> itemSupport_;  // 0: not looked up yet
};

void Generator::itemset(std::span<const int> z, std::int64_t both) {
  if (stopped()) return;
  // The callback is asked on every 64th itemset only, to keep its cost low.
  if (options_.stopRequested && ++sinceStopAsked_ % 64 == 0 && options_.stopRequested()) {
    stop(RuleStatus::interrupted, "stopped before all rules were written");
    return;
  }
  const std::size_t k = z.size();
  // One item cannot be split into two non-empty sides.
  if (k < 2) return;
  if (both < 1 || both > n_) {
    stop(RuleStatus::badSource, "the frequent itemset " + showItemset(z) + " has support " +
                                    std::to_string(both) + ", not from 1 to the " +
                                    std::to_string(n_) + " transactions");
    return;
  }
  // A position in Z is one bit of a 64-bit Mask, so a longer itemset would need shifts past its
  // width.
  if (k > kMaxItems) {
    stop(RuleStatus::badSource, "the frequent itemset " + showItemset(z).substr(0, 60) +
                                    "...} has more than 64 items: too many to split into rules");
    return;
  }
  candidates_.clear();
  for (std::size_t i = 0; i < k; ++i) candidates_.push_back(Mask{1} << i);
  if (!testLevel(z, both, 1) || options_.singleConsequent) return;
  // Moving an item from X to Y can only raise supp(X), so confidence never rises as Y grows. A
  // larger consequent is therefore worth trying only if its smaller ones passed, and a join needs
  // at least two of them. m < k keeps X non-empty.
  for (std::size_t m = 2; m < k && level_.size() >= 2; ++m) {
    joinLevel();
    if (candidates_.empty() || !testLevel(z, both, m)) return;
  }
}

// level_ holds the consequents of one size that met the confidence, in
// lexicographic order; joining two that share all but their last position
// gives the candidates one larger, in lexicographic order again.
void Generator::joinLevel() {
  candidates_.clear();
  // Lexicographic order is not numeric order: positions {0,3} are mask 9 and come before {1,2},
  // mask 6. The binary search needs the numeric order, while the loops need the other.
  sorted_.assign(level_.begin(), level_.end());
  std::sort(sorted_.begin(), sorted_.end());
  for (std::size_t i = 0; i < level_.size(); ++i) {
    const Mask a = level_[i];
    const Mask prefix = a ^ highestBit(a);
    for (std::size_t j = i + 1; j < level_.size(); ++j) {
      const Mask b = level_[j];
      // In lexicographic order, masks with the same prefix stand together, so the first different
      // one ends the run.
      if ((b ^ highestBit(b)) != prefix) break;
      const Mask candidate = a | b;
      // Removing either of the two last positions gives a or b; every other
      // subset one smaller must have met the confidence too.
      bool keep = true;
      // Clears one prefix bit at a time. Joining {0,1} and {0,2} gives mask 7 with prefix 1, so
      // the one remaining check is 7 ^ 1 = 6, that is {1,2}.
      for (Mask rest = prefix; rest != 0 && keep; rest &= rest - 1) {
        keep = std::binary_search(sorted_.begin(), sorted_.end(), candidate ^ (rest & -rest));
      }
      if (keep) candidates_.push_back(candidate);
    }
  }
}

// Tries every candidate consequent of size m: looks up the antecedents
// together, then the consequents of those that met the confidence, and
// hands over the rules in the candidates' order. level_ becomes the
// consequents that met the confidence. False when stopped.
bool Generator::testLevel(std::span<const int> z, std::int64_t both, std::size_t m) {
  const std::size_t k = z.size(), xSize = k - m;
  // Filled completely before any span is taken into it, since growth could move the buffer. For Z
  // = {2 5 9} and m = 1 it becomes 5 9 2 9 2 5, one antecedent of xSize items per candidate.
  antecedents_.clear();
  for (Mask c : candidates_) {
    for (std::size_t i = 0; i < k; ++i) {
      if (!(c >> i & 1)) antecedents_.push_back(z[i]);
    }
  }
  antecedentSupports_.resize(candidates_.size());
  source_.supports(antecedents_, xSize, antecedentSupports_);
  passing_.clear();
  for (std::size_t i = 0; i < candidates_.size(); ++i) {
    const std::span<const int> x(antecedents_.data() + i * xSize, xSize);
    if (!checkSupport(x, antecedentSupports_[i], z, both)) return false;
    if (meetsConfidence(options_.minConfidence, both, antecedentSupports_[i]))
      passing_.push_back(i);
  }
  consequents_.clear();
  for (std::size_t i : passing_) {
    // Bits are taken from the lowest up, so each consequent comes out ascending like Z.
    for (Mask rest = candidates_[i]; rest != 0; rest &= rest - 1) {
      consequents_.push_back(z[static_cast<std::size_t>(std::countr_zero(rest))]);
    }
  }
  consequentSupports_.resize(passing_.size());
  // Single items recur in many itemsets, so they go through the cache instead of a batch lookup.
  if (m == 1) {
    for (std::size_t j = 0; j < passing_.size(); ++j) {
      consequentSupports_[j] = itemSupport(consequents_[j]);
    }
  } else {
    source_.supports(consequents_, m, consequentSupports_);
  }
  level_.clear();
  for (std::size_t j = 0; j < passing_.size(); ++j) {
    const std::size_t i = passing_[j];
    const std::span<const int> x(antecedents_.data() + i * xSize, xSize);
    const std::span<const int> y(consequents_.data() + j * m, m);
    const std::int64_t xs = antecedentSupports_[i], ys = consequentSupports_[j];
    if (!checkSupport(y, ys, z, both)) return false;
    // Recorded before the lift and other filters on purpose: failing those does not rule out a
    // larger consequent, so they must not prune the next level.
    level_.push_back(candidates_[i]);
    if (!options_.minLift || meetsLift(*options_.minLift, both, xs, ys, n_)) {
      // The spans point into antecedents_ and consequents_, which the next level overwrites.
      const Rule rule{x, y, both, xs, ys};
      if (!meetsTheRest(options_, rule, n_)) continue;
      offer(rule);
      if (stopped()) return false;
    }
  }
  return true;
}

// Returns 0 for an item the source does not know, which checkSupport() then reports. That 0 is not
// cached, as 0 in the cache means not looked up.
std::int64_t Generator::itemSupport(int item) {
  const bool cached = item >= 0 && item < kMaxCachedItem;
  const auto at = static_cast<std::size_t>(item);
  if (cached && at < itemSupport_.size() && itemSupport_[at] != 0) return itemSupport_[at];
  const std::int64_t support = source_.support(std::span<const int>(&item, 1)).value_or(0);
  if (cached && support > 0) {
    if (at >= itemSupport_.size()) {
      // At least doubles, so rising item ids do not cause a resize each time: size 100 and item
      // 120 give 200 entries.
      itemSupport_.resize(std::max<std::size_t>(at + 1, 2 * itemSupport_.size()), 0);
    }
    itemSupport_[at] = support;
  }
  return support;
}

// A subset of Z must be frequent, with a support from supp(Z) to N.
bool Generator::checkSupport(std::span<const int> items, std::int64_t support,
                             std::span<const int> z, std::int64_t both) {
  // Tested before the range check, which would also catch 0 but with a message that hides the
  // missing itemset.
  if (support == 0) {
    stop(RuleStatus::badSource, "the itemset " + showItemset(items) + ", part of the frequent " +
                                    showItemset(z) +
                                    ", is not among the frequent itemsets; rules need all of "
                                    "them, of every size");
    return false;
  }
  if (support < both || support > n_) {
    stop(RuleStatus::badSource, "the itemset " + showItemset(items) + " has support " +
                                    std::to_string(support) + ", below the " +
                                    std::to_string(both) + " of its superset " + showItemset(z) +
                                    " or above the " + std::to_string(n_) + " transactions");
    return false;
  }
  return true;
}

void Generator::offer(const Rule& rule) {
  // Counted before the limits are tested, so a run stopped by a limit of 5 reports 6 matching
  // rules.
  ++outcome_.matching;
  const std::optional<std::uint64_t>& most = options_.maxRules;
  if (top_) {
    // When K is within the limit, the number of matches does not matter and the run goes on.
    if (most && options_.top->count > *most && outcome_.matching > *most) {
      stop(RuleStatus::tooMany, "more than " + std::to_string(*most) +
                                    " rules to write; lower --top or raise --max-rules");
      return;
    }
    top_->offer(rule);
    return;
  }
  // With a limit of 5, the sixth rule stops the run before it is emitted. The five before it have
  // already been handed over.
  if (most && outcome_.matching > *most) {
    stop(RuleStatus::tooMany, "more than " + std::to_string(*most) +
                                  " rules; raise --confidence or use --top (or raise --max-rules)");
    return;
  }
  emit_(rule);
  ++outcome_.written;
}

RuleOutcome Generator::finish() {
  // In top mode rules are emitted only here, so a run that stopped early emits none.
  if (top_ && !stopped()) {
    top_->drain([&](const Rule& rule) {
      emit_(rule);
      ++outcome_.written;
    });
  }
  return outcome_;
}

}  // namespace

RuleOutcome generateRules(const FrequentSource& source, std::int64_t transactions,
                          const RuleOptions& options,
                          const std::function<void(const Rule&)>& emit) {
  // The upper bound keeps N, and through the support checks each support, within the range that
  // the exact arithmetic in rule.cpp relies on.
  if (transactions < 1 || transactions > INT_MAX) {
    RuleOutcome outcome;
    outcome.status = RuleStatus::badSource;
    outcome.message = "rules need from 1 to " + std::to_string(INT_MAX) + " transactions, not " +
                      std::to_string(transactions);
    return outcome;
  }
  Generator generator(source, transactions, options, emit);
  // The visitor cannot end the walk, so after a stop the remaining itemsets are still visited and
  // itemset() returns at once.
  source.forEach(
      [&](std::span<const int> items, std::int64_t support) { generator.itemset(items, support); });
  return generator.finish();
}

// Returns an empty string on success, else the message for the first unknown label. After a
// failure, that restriction's items hold only the labels found before it, still unsorted.
std::string resolveRestrictions(RuleOptions& options, const data::ItemLabels& labels) {
  for (auto* restriction : {&options.antecedentItems, &options.consequentItems}) {
    if (!*restriction) continue;
    std::vector<int>& items = (*restriction)->items;
    items.clear();
    for (const std::string& label : (*restriction)->labels) {
      const std::optional<int> item = labels.find(label);
      if (!item) {
        return std::string(restriction == &options.antecedentItems ? "--antecedent-items"
                                                                   : "--consequent-items") +
               ": \"" + label + "\" is not an item of the transactions";
      }
      items.push_back(*item);
    }
    // meetsTheRest() uses std::ranges::includes, which needs sorted input. A label given twice
    // counts once.
    std::ranges::sort(items);
    items.erase(std::unique(items.begin(), items.end()), items.end());
  }
  return {};
}

bool meetsTheRest(const RuleOptions& options, const Rule& rule, std::int64_t transactions) {
  const auto within = [](const std::optional<ItemRestriction>& restriction,
                         std::span<const int> side) {
    // Every item of the side must be in the allowed list, not just one: with 1 2 3 allowed, {1 3}
    // passes and {1 4} does not. An unset restriction allows everything.
    return !restriction || std::ranges::includes(restriction->items, side);
  };
  if (!within(options.antecedentItems, rule.antecedent) ||
      !within(options.consequentItems, rule.consequent)) {
    return false;
  }
  for (const MeasureMinimum& m : options.minimums) {
    if (!meetsMinimum(m.measure, supportsOf(rule), transactions, m.minimum.numerator,
                      m.minimum.denominator)) {
      return false;
    }
  }
  return true;
}

}  // namespace apriori::mining
