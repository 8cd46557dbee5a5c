// The vertical design's layout (vertical.h): the transactions of each item
// as a bitset or a sorted tid list, built once from the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/transaction_list.h"
#include "mining/designs/vertical_sets.h"

namespace apriori::mining {

// The item sets alone: the rows of frequent items are rebuilt out of the
// frequent items' sets when counting from them is the cheaper way, so the
// rows of all items are not kept (they would double the layout of a sparse
// file).
class VerticalLayout {
 public:
  VerticalLayout(const data::TransactionList& data, SetForm form);

  int numTransactions() const { return numTransactions_; }
  int numItems() const { return static_cast<int>(itemCounts_.size()); }
  const std::vector<std::uint32_t>& itemCounts() const { return itemCounts_; }
  const SetStore& itemSets() const { return itemSets_; }
  std::size_t bytes() const;

 private:
  int numTransactions_ = 0;
  std::vector<std::uint32_t> itemCounts_;
  SetStore itemSets_;
};

}  // namespace apriori::mining
