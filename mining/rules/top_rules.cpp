/*
 * Keeps the best rules in a heap of fixed-size entries whose items lie in one shared array,
 * addressed by offset so that the array may move. Offering a rule appends its items, then either
 * keeps the entry or cuts them off again. Replaced entries leave dead items behind, which
 * compaction squeezes out. Draining sorts a copy, so the heap itself stays intact.
 */
#include "mining/rules/top_rules.h"

#include <algorithm>

namespace apriori::mining {

TopRules::TopRules(std::uint64_t count, Measure by, std::int64_t transactions)
    : count_(count), by_(by), transactions_(transactions) {}

// The rule views items_ instead of owning its items, so it holds only until items_ next changes.
Rule TopRules::ruleOf(const Entry& e) const {
  Rule r;
  r.antecedent = {items_.data() + e.offset, e.antecedentSize};
  r.consequent = {items_.data() + e.offset + e.antecedentSize, e.consequentSize};
  r.support = e.supports.both;
  r.antecedentSupport = e.supports.antecedent;
  r.consequentSupport = e.supports.consequent;
  return r;
}

bool TopRules::before(const Entry& a, const Entry& b) const {
  const int c = compareMeasure(by_, a.supports, b.supports, transactions_);
  if (c != 0) return c > 0;
  const Rule ra = ruleOf(a), rb = ruleOf(b);
  if (!std::ranges::equal(ra.antecedent, rb.antecedent)) {
    return std::ranges::lexicographical_compare(ra.antecedent, rb.antecedent);
  }
  return std::ranges::lexicographical_compare(ra.consequent, rb.consequent);
}

void TopRules::offer(const Rule& rule) {
  if (count_ == 0) return;
  // Written at the end first, so that it can be compared like a kept one.
  Entry e;
  e.offset = items_.size();
  e.antecedentSize = static_cast<std::uint32_t>(rule.antecedent.size());
  e.consequentSize = static_cast<std::uint32_t>(rule.consequent.size());
  e.supports = supportsOf(rule);
  items_.insert(items_.end(), rule.antecedent.begin(), rule.antecedent.end());
  items_.insert(items_.end(), rule.consequent.begin(), rule.consequent.end());
  const std::size_t size = e.antecedentSize + e.consequentSize;
  // A standard heap has its greatest element in front; with before as the less-than, that is the
  // entry sorted last, the worst.
  const auto heapOrder = [this](const Entry& a, const Entry& b) { return before(a, b); };
  if (heap_.size() < count_) {
    heap_.push_back(e);
    std::push_heap(heap_.begin(), heap_.end(), heapOrder);
    liveItems_ += size;
    return;
  }
  // The newcomer's items are the last in items_, so cutting back to its offset removes just them.
  if (!before(e, heap_.front())) {
    items_.resize(e.offset);
    return;
  }
  std::pop_heap(heap_.begin(), heap_.end(), heapOrder);
  liveItems_ -= heap_.back().antecedentSize + heap_.back().consequentSize;
  heap_.back() = e;
  std::push_heap(heap_.begin(), heap_.end(), heapOrder);
  liveItems_ += size;
  // With 1000 live items this compacts once items_ passes 6096, so the copying stays rare against
  // the appends.
  if (items_.size() > 2 * liveItems_ + 4096) compact();
}

void TopRules::compact() {
  std::vector<int> kept;
  kept.reserve(liveItems_);
  // Only offsets change, not the items compared, so the heap order stays valid.
  for (Entry& e : heap_) {
    const std::size_t offset = kept.size();
    const auto from = items_.begin() + static_cast<std::ptrdiff_t>(e.offset);
    kept.insert(kept.end(), from, from + e.antecedentSize + e.consequentSize);
    e.offset = offset;
  }
  items_.swap(kept);
}

void TopRules::drain(const std::function<void(const Rule&)>& emit) const {
  std::vector<Entry> order = heap_;
  std::sort(order.begin(), order.end(),
            [this](const Entry& a, const Entry& b) { return before(a, b); });
  for (const Entry& e : order) emit(ruleOf(e));
}

}  // namespace apriori::mining
