/*
 * Checks reported rules one at a time against supports recounted from the transactions. The
 * constructor runs prepare, which enumerates the frequent itemsets and builds splits_ and groups_
 * on them. rule then sorts the sides, recounts, compares the values, applies the thresholds and
 * hands a qualifying rule to groups_; finish asks groups_ for what was left out and fills in the
 * figures. x_, y_, z_ and zId_ describe the current rule and pass from step to step, so the order
 * within rule matters. Without ready_, rules are only counted.
 */
#include "check/verify_rule_state.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <tuple>

#include "check/verify_frequent.h"

namespace apriori::check {

RuleCheck::State::State(const data::TransactionList& data, std::int64_t minSupport,
                        const data::ItemLabels* labels, const RuleCheckOptions& options)
    : data_(data), min_(minSupport), o_(options), verdict_(o_, labels), rows_(data, options.sum) {
  // Enumerating can take more memory than there is; the check then ends as a reported problem, not
  // an exception.
  try {
    prepare();
  } catch (const std::bad_alloc&) {
    notChecked();
  } catch (const std::length_error&) {
    notChecked();
  }
}

void RuleCheck::State::prepare() {
  // ready_ is not set on this path, so later rules are counted and nothing more.
  if (min_ < 1) {
    verdict_.problems().add("minimum support " + std::to_string(min_) + ": it must be at least 1");
    return;
  }
  if (o_.progress != nullptr) o_.progress->stage(CheckProgress::Stage::preparing);
  itemCounts_ = rows_.countItems();
  // The last entry of the counts holds the number of transactions.
  transactions_ = itemCounts_.back();
  std::vector<int> items(static_cast<std::size_t>(std::max(data_.numItems, 0)));
  for (std::size_t i = 0; i < items.size(); ++i) items[i] = static_cast<int>(i);
  tids_.emplace(data_, items);
  // A limit of 0 or less becomes 0; countsOf takes such a limit as none.
  const auto maxSize = static_cast<std::size_t>(std::max(o_.maxSize, 0));
  const FrequentFigures figures = enumerateFrequent(
      rows_, *tids_, itemCounts_, min_, maxSize,
      [&](std::span<const int> set, std::int64_t support) { frequent_.add(set, support); });
  counted_ = figures.counted;
  // The full table and its index come first: splits_ looks supports up in it, and groups_ numbers
  // the itemsets by the counts per size it finds when built.
  frequent_.buildIndex();
  splits_.emplace(frequent_, o_, transactions_);
  groups_.emplace(frequent_, *splits_, verdict_.problems(),
                  [this](std::span<const int> z, std::uint64_t mask) { return show(z, mask); });
  // Set last, so a throw further up leaves half-built members unused.
  ready_ = true;
  if (o_.progress != nullptr) o_.progress->stage(CheckProgress::Stage::reading);
}

void RuleCheck::State::rule(const results::ReadRule& r) {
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
  // Each side occurs at least as often as all items together, so from 1 up neither side has a zero
  // support to divide by.
  if (counts.both >= 1) compareValues(r, counts);
  // groups_ compares only how many distinct rules it got, so one that misses a threshold would
  // hide one left out.
  if (!qualifies(line, counts)) return;
  const std::uint64_t mask = consequentMask();
  groups_->add(zId_, mask, line);
  if (o_.top) verdict_.reported(counts, line, [&] { return label(); });
}

// Sorts each side; false, naming the line, when an item is there twice.
bool RuleCheck::State::sides(const results::ReadRule& r) {
  x_.assign(r.antecedent.begin(), r.antecedent.end());
  y_.assign(r.consequent.begin(), r.consequent.end());
  std::ranges::sort(x_);
  std::ranges::sort(y_);
  for (const auto* side : {&x_, &y_}) {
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
  // Without repeats in a side, the union is shorter only when the sides overlap: 1 3 and 3 5 give
  // 3 items, not 4.
  if (z_.size() < x_.size() + y_.size()) {
    std::vector<int> both;
    std::ranges::set_intersection(x_, y_, std::back_inserter(both));
    say(r.line, [&] { return label() + ": " + show(both) + " on both sides"; });
    return false;
  }
  // consequentMask has one bit per item in a 64-bit word.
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
RuleCounts RuleCheck::State::countsOf() {
  RuleCounts counts;
  counts.transactions = transactions_;
  // Cleared first, or a rule of no known itemset would keep the previous rule's number.
  zId_ = kNoItemset;
  if (o_.maxSize <= 0 || z_.size() <= static_cast<std::size_t>(o_.maxSize)) {
    if (const std::optional<std::size_t> at = frequent_.find(z_)) {
      zId_ = groups_->id(z_.size(), *at);
      counts.both = frequent_.support(z_.size(), *at);
      const std::optional<std::int64_t> x = frequent_.supportOf(x_);
      const std::optional<std::int64_t> y = frequent_.supportOf(y_);
      if (x && y) {
        counts.antecedent = *x;
        counts.consequent = *y;
        return counts;
      }
    }
  }
  // Itemsets that are infrequent or above the maximum size are not in the table, so all three
  // supports are counted from the transactions and totalled together.
  TidSet tid;
  std::int64_t local[3];
  tids_->ofItems(z_, tid);
  local[0] = tid.count;
  tids_->ofItems(x_, tid);
  local[1] = tid.count;
  tids_->ofItems(y_, tid);
  local[2] = tid.count;
  rows_.total(local);
  counts.both = local[0];
  counts.antecedent = local[1];
  counts.consequent = local[2];
  return counts;
}

void RuleCheck::State::compareValues(const results::ReadRule& r, const RuleCounts& counts) {
  for (std::size_t v = 0; v < results::kRuleValues; ++v) {
    if (!r.has(static_cast<results::RuleValue>(v))) continue;
    const double exact = toDouble(exactValue(static_cast<results::RuleValue>(v), counts));
    if (sameValue(r.values[v], exact, o_.precision)) continue;
    say(r.line, [&] {
      return label() + ": " + std::string(results::kRuleValueNames[v]) + " " +
             showValue(r.values[v], o_.precision) + " reported, " + showValue(exact, o_.precision) +
             " recounted";
    });
  }
}

// The thresholds, on the recounted supports; names each one missed.
bool RuleCheck::State::qualifies(std::int64_t line, const RuleCounts& c) {
  bool meets = true;
  // Returns at once: the next test takes a missing number to mean a set above the maximum size,
  // which holds only for frequent ones.
  if (c.both < min_) {
    say(line, [&] {
      return label() + ": support " + std::to_string(c.both) +
             " recounted, below the minimum support " + std::to_string(min_);
    });
    return false;
  }
  if (zId_ == kNoItemset) {
    say(line, [&] {
      return label() + ": drawn from " + show(z_) + " of " + std::to_string(z_.size()) +
             " items, above the maximum size " + std::to_string(o_.maxSize);
    });
    // The tests go on after a miss, so one rule can be named for several thresholds.
    meets = false;
  }
  if (!meetsConfidence(o_.minConfidence, c)) {
    say(line, [&] {
      return label() + ": confidence " +
             showValue(toDouble(exactValue(results::kConfidence, c)), o_.precision) + " (" +
             std::to_string(c.both) + " of " + std::to_string(c.antecedent) +
             "), below the minimum " + o_.minConfidence.text;
    });
    meets = false;
  }
  if (o_.minLift && !meetsLift(*o_.minLift, c)) {
    say(line, [&] {
      return label() + ": lift " +
             showValue(toDouble(exactValue(results::kLift, c)), o_.precision) +
             ", below the minimum " + o_.minLift->text;
    });
    meets = false;
  }
  for (const RuleMinimum& m : o_.minimums) {
    if (meetsMinimum(m, c)) continue;
    say(line, [&] {
      return label() + ": " + std::string(results::kRuleValueNames[m.value]) + " " +
             showValue(toDouble(exactValue(m.value, c)), o_.precision) + ", below the minimum " +
             m.minimum.text;
    });
    meets = false;
  }
  for (const auto& [restriction, side, name] :
       {std::tuple{&o_.antecedentItems, &x_, "antecedent"},
        std::tuple{&o_.consequentItems, &y_, "consequent"}}) {
    // includes needs the restriction ascending, as sides left x_ and y_.
    if (!*restriction || std::ranges::includes(**restriction, *side)) continue;
    // Copies for the lambda: clang 14 cannot capture structured bindings.
    const auto* asked = restriction;
    const std::string sideName = name;
    say(line, [&] {
      return label() + ": the " + sideName + " holds items outside those asked for (" +
             show(**asked) + ")";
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

std::uint64_t RuleCheck::State::consequentMask() const {
  std::uint64_t mask = 0;
  for (int item : y_) {
    // Example: z_ 2 5 9 with y_ 5 9 sets bits 1 and 2, mask 6; RuleSplits numbers the positions
    // the same way.
    mask |= std::uint64_t{1} << (std::ranges::lower_bound(z_, item) - z_.begin());
  }
  return mask;
}

void RuleCheck::State::notChecked() {
  ready_ = false;
  verdict_.problems().add("not checked: out of memory");
}

CheckReport RuleCheck::State::finish() {
  if (o_.progress != nullptr) o_.progress->stage(CheckProgress::Stage::searching);
  try {
    if (ready_) {
      // Runs before checkCounts, since both totals are complete only after the last kept rules are
      // compared.
      groups_->finish([&](std::uint32_t z, std::uint64_t mask, const RuleCounts& counts) {
        verdict_.leftOut(counts, [&] { return show(groups_->items(z), mask); });
      });
      verdict_.checkCounts(rules_, groups_->reported(), groups_->matching());
    }
  } catch (const std::bad_alloc&) {
    verdict_.problems().add("not checked to the end: out of memory");
  } catch (const std::length_error&) {
    verdict_.problems().add("not checked to the end: out of memory");
  }
  RuleFigures figures;
  figures.rules = rules_;
  figures.minSupport = min_;
  figures.transactions = transactions_;
  figures.checked = ready_;
  // Without ready_, groups_ may never have been built, so it is not read.
  if (ready_) {
    figures.frequent = static_cast<std::int64_t>(frequent_.size());
    figures.matching = groups_->matching();
    figures.counted = counted_;
  }
  return verdict_.report(figures);
}

}  // namespace apriori::check
