// TidIndex laid out: a column for each item asked for, a bitset where it is
// smaller than a list of transactions or fits the budget (most frequent
// items first), a list otherwise; and the memory it takes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "check/verify_tids.h"

namespace apriori::check {

TidIndex::TidIndex(const data::TransactionList& data, std::span<const int> items,
                   std::size_t bitsetBudget)
    : data_(data),
      transactions_(data.numTransactions()),
      words_((static_cast<std::size_t>(data.numTransactions()) + 63) / 64),
      columnOf_(static_cast<std::size_t>(std::max(data.numItems, 0)), -1) {
  for (int item : items) {
    if (item < 0 || item >= data.numItems) continue;
    columnOf_[static_cast<std::size_t>(item)] = static_cast<int>(columns_.size());
    columns_.emplace_back();
  }
  const auto columnAt = [&](int item) -> Column* {
    if (item < 0 || item >= data.numItems) return nullptr;
    const int c = columnOf_[static_cast<std::size_t>(item)];
    return c < 0 ? nullptr : &columns_[static_cast<std::size_t>(c)];
  };
  for (int item : data.items) {
    if (Column* c = columnAt(item)) ++c->count;
  }
  // Bitsets where they are smaller than lists; beyond that, bitsets for the
  // most frequent other items within a budget, since a bit test is faster
  // than a merge of two lists.
  std::vector<std::size_t> byCount(columns_.size());
  for (std::size_t c = 0; c < byCount.size(); ++c) byCount[c] = c;
  std::ranges::stable_sort(
      byCount, [&](std::size_t a, std::size_t b) { return columns_[a].count > columns_[b].count; });
  std::size_t budget =
      (bitsetBudget == 0 ? 0 : std::max(bitsetBudget, sizeof(int) * data.items.size())) /
      sizeof(std::uint64_t);
  for (std::size_t c : byCount) {
    Column& column = columns_[c];
    column.dense = column.count > 0 && (denseFor(column.count) || budget >= words_);
    if (column.dense) budget -= std::min(budget, words_);
  }
  std::size_t denseWords = 0;
  std::size_t listed = 0;
  for (Column& c : columns_) {
    if (c.dense) {
      c.offset = denseWords;
      denseWords += words_;
    } else {
      c.offset = listed;
      listed += static_cast<std::size_t>(c.count);
    }
  }
  bits_.assign(denseWords, 0);
  tids_.resize(listed);
  std::vector<std::size_t> filled(columns_.size(), 0);
  for (int t = 0; t < transactions_; ++t) {
    for (int item : data.transaction(t)) {
      Column* c = columnAt(item);
      if (c == nullptr) continue;
      const auto tid = static_cast<std::uint32_t>(t);
      if (c->dense) {
        bits_[c->offset + tid / 64] |= std::uint64_t{1} << (tid % 64);
      } else {
        tids_[c->offset + filled[static_cast<std::size_t>(c - columns_.data())]++] = tid;
      }
    }
  }
}

std::size_t TidIndex::bytes() const {
  return bits_.capacity() * sizeof(std::uint64_t) + tids_.capacity() * sizeof(std::uint32_t) +
         columnOf_.capacity() * sizeof(int) + columns_.capacity() * sizeof(Column);
}

}  // namespace apriori::check
