#include "mining/designs/dense_counting.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "mining/designs/popcount.h"

namespace apriori::mining {

namespace {

// Rows are separate blocks, so the hardware does not see the next one
// coming; asking for it this many rows ahead hides most of the wait on a
// matrix larger than the cache. A pass over the rows then costs little, which
// matters to per-level: every chunk of candidates is one more pass.
constexpr int kRowsAhead = 8;

inline void prefetchRow(data::TransactionMatrix rows, int t, int rowEnd, int offset) {
  if (t + kRowsAhead < rowEnd) __builtin_prefetch(rows[t + kRowsAhead] + offset);
}

}  // namespace

void countItems(data::TransactionMatrix rows, int rowBegin, int rowEnd, int itemBegin, int itemEnd,
                std::int64_t* counts) {
  const int width = itemEnd - itemBegin;
  for (int t = rowBegin; t < rowEnd; ++t) {
    prefetchRow(rows, t, rowEnd, itemBegin);
    const unsigned char* row = rows[t] + itemBegin;
    for (int i = 0; i < width; ++i) counts[i] += row[i] != 0;
  }
}

void countCandidates(data::TransactionMatrix rows, int rowBegin, int rowEnd,
                     const FrequentLevel& level, const LevelCandidates& candidates,
                     std::size_t first, std::size_t last, std::int64_t* counts) {
  if (first >= last) return;
  const auto k = static_cast<std::size_t>(level.size);
  const int* items = level.items.data();
  const std::uint32_t* parents = candidates.parents.data();
  const std::size_t* parentBegin = candidates.parentBegin.data();
  const int* lastItem = candidates.last.data();
  const std::size_t firstParent = candidates.parentOf(first);
  const int firstItem = items[parents[firstParent] * k];
  for (int t = rowBegin; t < rowEnd; ++t) {
    prefetchRow(rows, t, rowEnd, firstItem);
    const unsigned char* row = rows[t];
    std::size_t c = first;
    for (std::size_t p = firstParent; c < last; ++p) {
      const std::size_t end = std::min(parentBegin[p + 1], last);
      const int* parent = items + parents[p] * k;
      std::size_t j = 0;
      while (j < k && row[parent[j]] != 0) ++j;
      if (j == k) {
        for (std::size_t d = c; d < end; ++d) counts[d - first] += row[lastItem[d]] != 0;
      }
      c = end;
    }
  }
}

namespace {

// One bit column per frequent item: bit t of column i is set when row t holds item i.
class BitColumns {
 public:
  BitColumns(const data::DenseMatrix& matrix, const std::vector<int>& frequentItems)
      : words_((static_cast<std::size_t>(matrix.dims().numTransactions) + 63) / 64),
        columnOf_(static_cast<std::size_t>(matrix.dims().numItems), 0),
        bits_(frequentItems.size() * words_, 0) {
    for (std::size_t f = 0; f < frequentItems.size(); ++f) {
      columnOf_[static_cast<std::size_t>(frequentItems[f])] = f;
    }
    for (int t = 0; t < matrix.dims().numTransactions; ++t) {
      const unsigned char* row = matrix.rows()[t];
      const std::uint64_t bit = std::uint64_t{1} << (t % 64);
      const std::size_t word = static_cast<std::size_t>(t) / 64;
      for (std::size_t f = 0; f < frequentItems.size(); ++f) {
        if (row[frequentItems[f]] != 0) bits_[f * words_ + word] |= bit;
      }
    }
  }

  // The rows that hold every item: the AND of all columns but the last in
  // `scratch`, then one AND + popcount with the last.
  std::int64_t support(std::span<const int> items, std::vector<std::uint64_t>& scratch) const {
    const std::uint64_t* last = column(items.back());
    if (items.size() == 1) return static_cast<std::int64_t>(andPopcount(last, last, words_));
    scratch.assign(column(items[0]), column(items[0]) + words_);
    for (std::size_t i = 1; i + 1 < items.size(); ++i) {
      const std::uint64_t* next = column(items[i]);
      for (std::size_t w = 0; w < words_; ++w) scratch[w] &= next[w];
    }
    return static_cast<std::int64_t>(andPopcount(scratch.data(), last, words_));
  }

 private:
  const std::uint64_t* column(int item) const {
    return bits_.data() + columnOf_[static_cast<std::size_t>(item)] * words_;
  }

  std::size_t words_;
  std::vector<std::size_t> columnOf_;
  std::vector<std::uint64_t> bits_;
};

}  // namespace

FrequentItemsets withSupports(const data::DenseMatrix& matrix,
                              const containers::ItemsetStore& store) {
  FrequentItemsets result;
  containers::ItemsetList list;
  for (int k = 1; k < store.bucketCount(); ++k) {
    store.getLevel(list, k);
    if (list.size() == 0) break;
    FrequentLevel& level = result.levels.emplace_back();
    level.size = k;
    for (int i = 0; i < list.size(); ++i) {
      for (int j = 0; j < k; ++j) level.items.push_back(list.at(i).at(j));
    }
    level.supports.resize(static_cast<std::size_t>(list.size()));
  }
  if (result.levels.empty()) return result;
  const BitColumns columns(matrix, result.levels[0].items);
  std::vector<std::uint64_t> scratch;
  for (FrequentLevel& level : result.levels) {
    for (std::size_t i = 0; i < level.count(); ++i) {
      level.supports[i] = columns.support(level.itemset(i), scratch);
    }
  }
  return result;
}

int supportForMiner(std::int64_t minSupport) {
  return static_cast<int>(std::clamp<std::int64_t>(minSupport, 1, std::numeric_limits<int>::max()));
}

}  // namespace apriori::mining
