/*
 * Builds the item sets in two passes over the rows: the first counts each item so the sets can be
 * planned, the second writes the transaction numbers.
 */
#include "mining/designs/vertical_layout.h"

#include <algorithm>

namespace apriori::mining {

VerticalLayout::VerticalLayout(const data::TransactionList& data, SetForm form)
    : numTransactions_(data.numTransactions()) {
  const int n = numTransactions_;
  itemCounts_.assign(static_cast<std::size_t>(std::max(0, data.numItems)), 0);
  for (int item : data.items) ++itemCounts_[static_cast<std::size_t>(item)];
  itemSets_.plan(itemCounts_, {}, n, form, true);
  // Next free slot of each tid list; t only rises, so the lists come out sorted.
  std::vector<std::uint32_t> filled(itemCounts_.size(), 0);
  for (int t = 0; t < n; ++t) {
    for (int item : data.transaction(t)) {
      const auto i = static_cast<std::size_t>(item);
      // Transaction 70, for example, sets bit 6 of word 1.
      if (std::uint64_t* bits = itemSets_.bitsetOut(i))
        bits[t >> 6] |= std::uint64_t{1} << (t & 63);
      else
        itemSets_.tidsOut(i)[filled[i]++] = static_cast<std::uint32_t>(t);
    }
  }
}

std::size_t VerticalLayout::bytes() const {
  return itemCounts_.capacity() * sizeof(std::uint32_t) + itemSets_.bytes();
}

}  // namespace apriori::mining
