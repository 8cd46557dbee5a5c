/*
 * Counts single items and pairs straight from the rows, then adds the local counts over the
 * processes through the sum it was given. Pair counters form a triangle over the ranks of the
 * given items, filled in several passes when it is too big for one. Every process must make the
 * same calls with the same items, so that the summed arrays match.
 */
#include "mining/check/verify_counts.h"

#include <algorithm>

namespace {

// The triangular pair counters of one pass over the rows: 32 MiB.
constexpr std::size_t kPairCounters = std::size_t{4} << 20;

bool inRange(int item, int numItems) { return item >= 0 && item < numItems; }

}  // namespace

VerifyCounter::VerifyCounter(const TransactionList& data, const CountSum* sum)
    : data_(data), sum_(sum) {}

void VerifyCounter::total(std::span<std::int64_t> counts) const {
  // Without a sum, the local counts stand as the totals.
  if (sum_ != nullptr && *sum_) (*sum_)(counts);
}

std::vector<std::int64_t> VerifyCounter::countItems() const {
  const auto numItems = static_cast<std::size_t>(std::max(data_.numItems, 0));
  std::vector<std::int64_t> counts(numItems + 1, 0);
  for (int item : data_.items) {
    if (inRange(item, data_.numItems)) ++counts[static_cast<std::size_t>(item)];
  }
  // Set before total(), so that the transaction count is summed too.
  counts[numItems] = data_.numTransactions();
  total(counts);
  return counts;
}

std::vector<VerifyCounter::PairCount> VerifyCounter::frequentPairs(std::span<const int> singles,
                                                                   std::int64_t minSupport) const {
  std::vector<PairCount> frequent;
  const std::size_t f = singles.size();
  if (f < 2) return frequent;
  std::vector<int> rank(static_cast<std::size_t>(std::max(data_.numItems, 0)), -1);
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
    // The first row is taken whatever its size, so each pass advances. With f = 4, rows start at
    // 0, 3 and 5, and size ends at 6.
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
          // Counts a pair only when the higher rank comes later, so rows must follow the order of
          // `singles`.
          if (present[j] > a) ++counts[base + present[j]];
        }
      }
    }
    // The minimum applies to totals: local counts 3 and 3 pass a minimum of 5.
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
