// The packed table of a mining's itemsets as the rule generator's source of
// supports (mining/rules/frequent_source.h).
#pragma once

#include "containers/itemset_table.h"
#include "mining/rules/frequent_source.h"

namespace apriori::pipeline {

class TableSource : public mining::FrequentSource {
 public:
  // Indexes `table` (which must outlive this) for constant-time lookups.
  explicit TableSource(containers::ItemsetTable& table) : table_(table) { table.buildIndex(); }

  void forEach(
      const std::function<void(std::span<const int>, std::int64_t)>& visit) const override {
    table_.forEach([&](std::span<const int> items, std::int64_t support, std::int64_t) {
      visit(items, support);
    });
  }
  std::optional<std::int64_t> support(std::span<const int> sortedItems) const override {
    return table_.supportOf(sortedItems);
  }

 private:
  const containers::ItemsetTable& table_;
};

}  // namespace apriori::pipeline
