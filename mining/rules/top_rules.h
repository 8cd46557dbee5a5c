// The K best rules by one measure, kept while the rules stream past: a heap
// of K entries whose worst is replaced by any better newcomer. Memory grows
// with K, not with the number of rules seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "mining/rules/rule.h"

namespace apriori::mining {

class TopRules {
 public:
  TopRules(std::uint64_t count, Measure by, std::int64_t transactions);

  // Keeps a copy of `rule` when it is among the best `count` so far.
  void offer(const Rule& rule);
  // Every rule kept, best first. Order: the measure's exact value, larger
  // first; equal values by antecedent, then consequent, each compared as
  // item ids lexicographically (a prefix first), so the choice among ties and
  // their order depend only on the rules, not on the order they came in.
  void drain(const std::function<void(const Rule&)>& emit) const;
  std::size_t size() const { return heap_.size(); }

 private:
  struct Entry {
    std::size_t offset = 0;  // of X then Y in items_
    std::uint32_t antecedentSize = 0;
    std::uint32_t consequentSize = 0;
    RuleSupports supports;
  };
  Rule ruleOf(const Entry& e) const;
  // The strict order drain() follows: true when a comes before b.
  bool before(const Entry& a, const Entry& b) const;
  void compact();

  std::uint64_t count_;
  Measure by_;
  std::int64_t transactions_;
  std::vector<Entry> heap_;  // worst at the front
  std::vector<int> items_;   // items of kept rules, and of ones since replaced
  std::size_t liveItems_ = 0;
};

}  // namespace apriori::mining
