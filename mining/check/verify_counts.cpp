#include "mining/check/verify_counts.h"

#include <algorithm>
#include <bit>

namespace {

// Memory bounds of one pass: the bitsets of a block of transactions and the
// triangular pair counters of a block of rows, 32 MiB each.
constexpr std::size_t kBitsetWords = std::size_t{4} << 20;
constexpr std::size_t kPairCounters = std::size_t{4} << 20;

// ThreadSanitizer instruments the load-time resolver that target_clones
// makes, which then runs before the sanitizer's runtime is ready and crashes
// every program at start; that build takes the plain functions.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VERIFY_PLAIN_POPCOUNT 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define VERIFY_PLAIN_POPCOUNT 1
#endif
#ifdef VERIFY_PLAIN_POPCOUNT
#define VERIFY_POPCOUNT_CLONES
#else
#define VERIFY_POPCOUNT_CLONES [[gnu::target_clones("popcnt", "default")]]
#endif

// Transactions in both `prefix` and `row`, over the words where `prefix` is
// not zero. The popcnt clone is picked at load time on CPUs that have the
// instruction; the default one runs on any x86-64.
VERIFY_POPCOUNT_CLONES std::int64_t countCommon(const std::uint64_t* prefix,
                                                const std::uint64_t* row,
                                                const std::uint32_t* words, std::size_t n) {
  std::int64_t count = 0;
  for (std::size_t i = 0; i < n; ++i) count += std::popcount(prefix[words[i]] & row[words[i]]);
  return count;
}

// The same over every word, when the prefix has no zero word (dense data).
VERIFY_POPCOUNT_CLONES std::int64_t countCommonAll(const std::uint64_t* prefix,
                                                   const std::uint64_t* row, std::size_t n) {
  std::int64_t count = 0;
  for (std::size_t i = 0; i < n; ++i) count += std::popcount(prefix[i] & row[i]);
  return count;
}

bool inRange(int item, int numItems) { return item >= 0 && item < numItems; }

}  // namespace

VerifyCounter::VerifyCounter(const TransactionList& data, const CountSum* sum,
                             std::vector<int> usedItems)
    : data_(data),
      sum_(sum),
      usedItems_(std::move(usedItems)),
      columnOf_(static_cast<std::size_t>(std::max(data.numItems, 0)), -1) {
  for (std::size_t i = 0; i < usedItems_.size(); ++i) {
    if (inRange(usedItems_[i], data_.numItems)) {
      columnOf_[static_cast<std::size_t>(usedItems_[i])] = static_cast<int>(i);
    }
  }
  const std::size_t needed = (static_cast<std::size_t>(data_.numTransactions()) + 63) / 64;
  const std::size_t rows = std::max<std::size_t>(usedItems_.size(), 1);
  words_ = std::max<std::size_t>(1, std::min(needed, kBitsetWords / rows));
  blocks_ = static_cast<int>((needed + words_ - 1) / words_);
}

void VerifyCounter::total(std::vector<std::int64_t>& counts) const {
  if (sum_ != nullptr && *sum_) (*sum_)(counts);
}

std::vector<std::int64_t> VerifyCounter::countItems() const {
  const auto numItems = static_cast<std::size_t>(std::max(data_.numItems, 0));
  std::vector<std::int64_t> counts(numItems + 1, 0);
  for (int item : data_.items) {
    if (inRange(item, data_.numItems)) ++counts[static_cast<std::size_t>(item)];
  }
  counts[numItems] = data_.numTransactions();
  total(counts);
  return counts;
}

std::vector<VerifyCounter::PairCount> VerifyCounter::frequentPairs(std::span<const int> singles,
                                                                   std::int64_t minSupport) const {
  std::vector<PairCount> frequent;
  const std::size_t f = singles.size();
  if (f < 2) return frequent;
  std::vector<int> rank(columnOf_.size(), -1);
  for (std::size_t r = 0; r < f; ++r) {
    if (inRange(singles[r], data_.numItems))
      rank[static_cast<std::size_t>(singles[r])] = static_cast<int>(r);
  }
  std::vector<std::size_t> present;
  std::vector<std::size_t> rowStart;
  std::vector<std::int64_t> counts;
  // Row a holds the pairs (a, b), b > a: f - 1 - a counters.
  for (std::size_t first = 0; first + 1 < f;) {
    std::size_t last = first;
    std::size_t size = 0;
    rowStart.clear();
    while (last + 1 < f && (last == first || size + (f - 1 - last) <= kPairCounters)) {
      rowStart.push_back(size);
      size += f - 1 - last;
      ++last;
    }
    counts.assign(size, 0);
    for (int t = 0; t < data_.numTransactions(); ++t) {
      present.clear();
      for (int item : data_.transaction(t)) {
        if (!inRange(item, data_.numItems)) continue;
        const int r = rank[static_cast<std::size_t>(item)];
        if (r >= 0) present.push_back(static_cast<std::size_t>(r));
      }
      for (std::size_t i = 0; i < present.size(); ++i) {
        const std::size_t a = present[i];
        if (a < first || a >= last) continue;
        // (a, b) sits at rowStart + b - a - 1; unsigned arithmetic wraps back into range.
        const std::size_t base = rowStart[a - first] - (a + 1);
        for (std::size_t j = i + 1; j < present.size(); ++j) {
          if (present[j] > a) ++counts[base + present[j]];
        }
      }
    }
    total(counts);
    for (std::size_t a = first; a < last; ++a) {
      for (std::size_t b = a + 1; b < f; ++b) {
        const std::int64_t count = counts[rowStart[a - first] + (b - a - 1)];
        if (count >= minSupport) frequent.push_back({singles[a], singles[b], count});
      }
    }
    first = last;
  }
  return frequent;
}

void VerifyCounter::buildBlock(int block) const {
  if (builtBlock_ == block) return;
  bits_.assign(std::max<std::size_t>(usedItems_.size(), 1) * words_, 0);
  const auto span = static_cast<std::int64_t>(64 * words_);
  const std::int64_t first = block * span;
  const std::int64_t end = std::min<std::int64_t>(first + span, data_.numTransactions());
  for (std::int64_t t = first; t < end; ++t) {
    const auto bit = static_cast<std::size_t>(t - first);
    for (int item : data_.transaction(static_cast<int>(t))) {
      if (!inRange(item, data_.numItems)) continue;
      const int column = columnOf_[static_cast<std::size_t>(item)];
      if (column >= 0) {
        bits_[static_cast<std::size_t>(column) * words_ + bit / 64] |= std::uint64_t{1}
                                                                       << (bit % 64);
      }
    }
  }
  builtBlock_ = block;
}

std::vector<std::int64_t> VerifyCounter::countItemsets(std::span<const int> flat, int k) const {
  const auto size = static_cast<std::size_t>(std::max(k, 2));
  const std::size_t n = flat.size() / size;
  std::vector<std::int64_t> counts(n, 0);
  // An item without a bitset (none should reach here) counts as in no transaction.
  const auto rowOf = [&](int item) -> const std::uint64_t* {
    if (!inRange(item, data_.numItems)) return nullptr;
    const int column = columnOf_[static_cast<std::size_t>(item)];
    return column < 0 ? nullptr : bits_.data() + static_cast<std::size_t>(column) * words_;
  };
  std::vector<std::uint64_t> prefix(words_);
  std::vector<std::uint32_t> nonZero;
  for (int block = 0; block < blocks_ && n > 0; ++block) {
    buildBlock(block);
    for (std::size_t i = 0; i < n;) {
      const int* items = flat.data() + i * size;
      std::size_t j = i + 1;
      while (j < n && std::equal(items, items + size - 1, flat.data() + j * size)) ++j;
      std::fill(prefix.begin(), prefix.end(), ~std::uint64_t{0});
      for (std::size_t p = 0; p + 1 < size; ++p) {
        const std::uint64_t* row = rowOf(items[p]);
        for (std::size_t w = 0; w < words_; ++w) prefix[w] &= row != nullptr ? row[w] : 0;
      }
      nonZero.clear();
      for (std::size_t w = 0; w < words_; ++w) {
        if (prefix[w] != 0) nonZero.push_back(static_cast<std::uint32_t>(w));
      }
      for (std::size_t c = i; c < j; ++c) {
        const std::uint64_t* row = rowOf(flat[c * size + size - 1]);
        if (row == nullptr) continue;
        counts[c] += nonZero.size() == words_
                         ? countCommonAll(prefix.data(), row, words_)
                         : countCommon(prefix.data(), row, nonZero.data(), nonZero.size());
      }
      i = j;
    }
  }
  total(counts);
  return counts;
}
