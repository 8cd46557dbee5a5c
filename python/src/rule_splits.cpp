/*
 * Splits each distinct itemset of two or more items into antecedent X and consequent Y, and keeps
 * the splits that reach the threshold. A split is a bit mask over the itemset's items, with set
 * bits going to Y. The constructor indexes the itemsets so that X and Y can be looked up; run()
 * then either tries every mask or, for confidence, grows consequents from smaller ones that
 * passed. Both ways share the current itemset's fields and append to one result. An absent X or Y
 * ends the run.
 */
#include "rule_splits.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <stdexcept>

#include "mining/rules/frequent_source.h"

namespace apriori::python {

namespace {

class Splitter {
 public:
  // Only references are kept, so the request and the result must outlive the splitter.
  Splitter(const SplitRequest& request, SplitRules& out) : r_(request), out_(out) { index(); }

  // False means stopped. A missing subset also returns true and is told apart by out_.missing.
  bool run(const std::atomic<bool>& stop) {
    const std::size_t n = r_.supports.size();
    for (std::size_t z = 0; z < n; ++z) {
      if ((z & 255) == 0 && stop.load(std::memory_order_relaxed)) return false;
      if (first_[z] != z) continue;  // a repeat: its first occurrence stands for it
      const std::size_t k = static_cast<std::size_t>(r_.offsets[z + 1] - r_.offsets[z]);
      if (k < 2) continue;
      z_ = z;
      zItems_ = r_.items.subspan(static_cast<std::size_t>(r_.offsets[z]), k);
      sAC_ = r_.supports[value_[z]];
      // Confidence is the itemset's support over X's, and moving items from X to Y can only raise
      // X's support. A consequent that fails therefore rules out its supersets. With zero
      // transactions the value is not a number, so nothing can be pruned.
      const bool pruned = r_.metric == Metric::confidence && !r_.supportOnly && r_.transactions > 0;
      if (!(pruned ? growConsequents() : everySplit())) return true;  // a subset is missing
    }
    return true;
  }

 private:
  // The position of each itemset's first occurrence and, for that one, the
  // position whose support counts (the last repeat).
  void index() {
    const std::size_t n = r_.supports.size();
    mining::FrequentItemsets levels;
    for (std::size_t i = 0; i < n; ++i) {
      const auto size = static_cast<std::size_t>(r_.offsets[i + 1] - r_.offsets[i]);
      if (size == 0) continue;
      if (levels.levels.size() < size) {
        for (std::size_t k = levels.levels.size(); k < size; ++k)
          levels.levels.push_back(mining::FrequentLevel{static_cast<int>(k + 1), {}, {}});
      }
      // The itemset's position plus one is stored in place of a count, so looking up an itemset
      // yields where it stands. Levels up to its size were added above, even if still empty.
      levels.levels[size - 1].add(itemsOf(i), static_cast<std::int64_t>(i) + 1);
    }
    source_ = std::make_unique<mining::FrequentItemsetsSource>(std::move(levels));
    first_.resize(n);
    value_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      first_[i] = i;
      value_[i] = i;
      if (r_.offsets[i + 1] == r_.offsets[i]) continue;
      // The lookup cannot come back empty, as each nonempty itemset was added above. For {1}, {2},
      // {1} first_ becomes 0, 1, 0 and value_[0] ends as 2, because later repeats overwrite it.
      const auto found = static_cast<std::size_t>(*source_->support(itemsOf(i)) - 1);
      first_[i] = found;
      value_[found] = i;
    }
  }

  std::span<const int> itemsOf(std::size_t i) const {
    const auto* data = reinterpret_cast<const int*>(r_.items.data());
    return {data + r_.offsets[i], static_cast<std::size_t>(r_.offsets[i + 1] - r_.offsets[i])};
  }

  // X and Y's items for the consequent `mask`, ascending.
  void splitItems(std::uint64_t mask) {
    x_.clear();
    y_.clear();
    for (std::size_t j = 0; j < zItems_.size(); ++j) {
      ((mask >> j) & 1 ? y_ : x_).push_back(zItems_[j]);
    }
  }

  bool allowed(std::span<const std::uint8_t> flags, const std::vector<int>& items) const {
    if (flags.empty()) return true;
    return std::all_of(items.begin(), items.end(), [&](int item) { return flags[item] != 0; });
  }

  // Looks X and Y up; false (with the missing itemset kept) when one is absent.
  bool lookUp(std::int64_t& x, std::int64_t& y) {
    // No lookup is made here, so absent subsets are no error and both positions are reported as
    // -1.
    if (r_.supportOnly) {
      x = y = -1;
      return true;
    }
    for (auto [items, at] : {std::pair{&x_, &x}, std::pair{&y_, &y}}) {
      const auto found = source_->support(*items);
      if (!found) {
        out_.missing.assign(items->begin(), items->end());
        return false;
      }
      *at = static_cast<std::int64_t>(value_[static_cast<std::size_t>(*found - 1)]);
    }
    return true;
  }

  double score(std::int64_t x, std::int64_t y) const {
    if (r_.supportOnly) return sAC_;
    return metricValue(r_.metric, sAC_, r_.supports[x], r_.supports[y], r_.transactions);
  }

  void keep(std::uint64_t mask, std::int64_t x, std::int64_t y) {
    if (!allowed(r_.antecedentItems, x_) || !allowed(r_.consequentItems, y_)) return;
    out_.both.push_back(static_cast<std::int64_t>(value_[z_]));
    out_.antecedent.push_back(x);
    out_.consequent.push_back(y);
    out_.masks.push_back(mask);
  }

  // Every consequent mask from 1 to 2^k - 2.
  bool everySplit() {
    const std::size_t k = zItems_.size();
    if (k > 62) {
      throw std::length_error("an itemset of " + std::to_string(k) +
                              " items has too many splits to try each");
    }
    // For k = 3 this is 7, so the masks run from 1 to 6 and neither side is ever empty.
    const std::uint64_t full = (std::uint64_t{1} << k) - 1;
    if (r_.metric == Metric::support || r_.supportOnly) {
      // Written as a negation so that a NaN support is dropped too. Returning here also skips the
      // lookups.
      if (!(sAC_ >= r_.threshold)) return true;  // the same value for every split
    }
    for (std::uint64_t mask = 1; mask < full; ++mask) {
      splitItems(mask);
      std::int64_t x = 0;
      std::int64_t y = 0;
      if (!lookUp(x, y)) return false;
      if (score(x, y) >= r_.threshold) keep(mask, x, y);
    }
    return true;
  }

  // ap-genrules over consequent masks.
  bool growConsequents() {
    const std::size_t k = zItems_.size();
    if (k > 64) {
      throw std::length_error("itemsets of more than 64 items are not supported (one has " +
                              std::to_string(k) + ")");
    }
    std::vector<std::uint64_t> passed;
    for (std::size_t j = 0; j < k; ++j) {
      if (!tryConsequent(std::uint64_t{1} << j, passed)) return false;
    }
    std::vector<std::uint64_t> next;
    // The bound keeps at least one item in X: with k = 3 only single items are joined, into pairs.
    for (std::size_t size = 1; size + 1 < k && passed.size() > 1; ++size) {
      // Masks sharing all but their highest bit join into one of size + 1.
      const auto prefix = [](std::uint64_t m) { return m & ~std::bit_floor(m); };
      // Brings masks with equal prefixes together for the loops below. Masks 3 and 5 share prefix
      // 1 and join into 7.
      std::sort(passed.begin(), passed.end(), [&](std::uint64_t a, std::uint64_t b) {
        return prefix(a) != prefix(b) ? prefix(a) < prefix(b) : a < b;
      });
      // The binary search needs plain numeric order, which sorting by prefix does not give.
      std::vector<std::uint64_t> sorted(passed);
      std::sort(sorted.begin(), sorted.end());
      next.clear();
      for (std::size_t a = 0; a < passed.size(); ++a) {
        for (std::size_t b = a + 1; b < passed.size() && prefix(passed[b]) == prefix(passed[a]);
             ++b) {
          const std::uint64_t candidate = passed[a] | passed[b];
          bool everySubset = true;
          // Each round removes one set bit from the candidate, lowest first: 7 is tried only if 6,
          // 5 and 3 all passed.
          for (std::uint64_t rest = candidate; rest != 0 && everySubset; rest &= rest - 1) {
            const std::uint64_t subset = candidate & ~(rest & -rest);
            everySubset = std::binary_search(sorted.begin(), sorted.end(), subset);
          }
          if (everySubset && !tryConsequent(candidate, next)) return false;
        }
      }
      passed.swap(next);
    }
    return true;
  }

  bool tryConsequent(std::uint64_t mask, std::vector<std::uint64_t>& passed) {
    splitItems(mask);
    std::int64_t x = 0;
    std::int64_t y = 0;
    if (!lookUp(x, y)) return false;
    // The mask passes on its score alone. The item filters in keep() affect only the output, since
    // a consequent they reject may still be needed to build larger ones.
    if (score(x, y) >= r_.threshold) {
      passed.push_back(mask);
      keep(mask, x, y);
    }
    return true;
  }

  const SplitRequest& r_;
  SplitRules& out_;
  std::unique_ptr<mining::FrequentItemsetsSource> source_;
  std::vector<std::size_t> first_;
  std::vector<std::size_t> value_;
  std::size_t z_ = 0;
  std::span<const std::int32_t> zItems_;
  double sAC_ = 0;
  std::vector<int> x_;
  std::vector<int> y_;
};

}  // namespace

// After a stop or a missing subset the result still holds the rules found so far, so check
// `stopped` and `missing` before taking it as complete.
SplitRules splitRules(const SplitRequest& request, const std::atomic<bool>& stop) {
  SplitRules out;
  Splitter splitter(request, out);
  out.stopped = !splitter.run(stop);
  return out;
}

}  // namespace apriori::python
