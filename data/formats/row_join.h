// The rows that the blocks of a file were parsed into, joined in file order
// into one TransactionList on several threads: prefix sums of the blocks'
// rows and items place each block, and each block's items are copied (and
// renumbered on the way) by one thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "data/transaction_list.h"

namespace apriori::data::formats::detail {

// Sizes `out` for `rows` rows of `items` items, the pages of the arrays
// faulted in on `threads` threads first (one thread would spend longer on
// them than on the copy itself).
void sizeJoined(TransactionList& out, std::size_t rows, std::size_t items, int threads);

// Joins `parts` (emptied on the way) into `out`; item i of part k becomes
// map(k, i); with `sortRows` each row is sorted again after the map. `out`'s
// numItems is left to the caller.
template <class Map>
void joinRows(std::vector<TransactionList>& parts, TransactionList& out, int threads, bool sortRows,
              Map map) {
  const std::size_t count = parts.size();
  std::vector<std::size_t> rowBase(count + 1, 0);
  std::vector<std::size_t> itemBase(count + 1, 0);
  for (std::size_t k = 0; k < count; ++k) {
    rowBase[k + 1] = rowBase[k] + parts[k].offsets.size() - 1;
    itemBase[k + 1] = itemBase[k] + parts[k].items.size();
  }
  sizeJoined(out, rowBase[count], itemBase[count], threads);
  const auto blocks = static_cast<long>(count);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
  for (long b = 0; b < blocks; ++b) {
    const auto k = static_cast<std::size_t>(b);
    TransactionList& part = parts[k];
    int* items = out.items.data() + itemBase[k];
    for (std::size_t i = 0; i < part.items.size(); ++i) items[i] = map(k, part.items[i]);
    std::size_t* offsets = out.offsets.data() + rowBase[k];
    const std::size_t rows = part.offsets.size() - 1;
    for (std::size_t r = 0; r < rows; ++r) offsets[r] = itemBase[k] + part.offsets[r];
    if (sortRows) {
      for (std::size_t r = 0; r < rows; ++r) {
        std::sort(items + part.offsets[r], items + part.offsets[r + 1]);
      }
    }
    part = TransactionList{};
  }
  out.offsets[rowBase[count]] = itemBase[count];
}

}  // namespace apriori::data::formats::detail
