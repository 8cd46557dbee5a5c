#include "check/verify_counts.h"

#include <algorithm>

namespace apriori::check {

namespace {

bool inRange(int item, int numItems) { return item >= 0 && item < numItems; }

// The ranks of a row's frequent items, ascending (rows hold ascending items).
void ranksOf(std::span<const int> row, const std::vector<int>& rank, int numItems,
             std::vector<std::uint32_t>& present) {
  present.clear();
  for (int item : row) {
    if (!inRange(item, numItems)) continue;
    const int r = rank[static_cast<std::size_t>(item)];
    if (r >= 0) present.push_back(static_cast<std::uint32_t>(r));
  }
}

}  // namespace

VerifyCounter::VerifyCounter(const data::TransactionList& data, const mining::CountSum* sum)
    : data_(data), sum_(sum) {}

void VerifyCounter::total(std::span<std::int64_t> counts) const {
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

// The pairs of frequent items. A pass takes the pairs whose first item lies
// in a run of ranks [first, last): as a triangle (a counter for each pair of
// them, what dense data needs) or as lists (each pair met in a row, gathered
// by its first item and counted there: what sparse data needs, where the
// triangle would be almost all zeros). Each pass takes the smaller form.
std::vector<VerifyCounter::PairCount> VerifyCounter::frequentPairs(std::span<const int> singles,
                                                                   std::int64_t minSupport,
                                                                   std::size_t budget) const {
  std::vector<PairCount> frequent;
  const std::size_t f = singles.size();
  if (f < 2) return frequent;
  std::vector<int> rank(static_cast<std::size_t>(std::max(data_.numItems, 0)), -1);
  for (std::size_t r = 0; r < f; ++r) {
    if (inRange(singles[r], data_.numItems))
      rank[static_cast<std::size_t>(singles[r])] = static_cast<int>(r);
  }
  std::vector<std::uint32_t> present;
  // met[a]: pairs with first rank a in the rows (one process alone).
  std::vector<std::uint64_t> met;
  if (!summed()) {
    met.assign(f, 0);
    for (int t = 0; t < data_.numTransactions(); ++t) {
      ranksOf(data_.transaction(t), rank, data_.numItems, present);
      for (std::size_t i = 0; i < present.size(); ++i) met[present[i]] += present.size() - 1 - i;
    }
  }
  std::vector<std::size_t> rowStart;
  std::vector<std::int64_t> counts;
  std::vector<std::size_t> bucket;     // lists: where the pairs of each first rank start
  std::vector<std::uint32_t> seconds;  // lists: the second ranks, by first
  for (std::size_t first = 0; first + 1 < f;) {
    // Row a of the triangle holds the pairs (a, b), b > a: f - 1 - a counters.
    std::size_t last = first;
    std::size_t triangle = 0;
    std::size_t lists = 0;
    while (last + 1 < f) {
      const std::size_t moreTriangle = triangle + (f - 1 - last);
      const std::size_t moreLists = met.empty() ? moreTriangle : lists + met[last];
      if (last > first && std::min(moreTriangle, moreLists) > budget) break;
      triangle = moreTriangle;
      lists = moreLists;
      ++last;
    }
    const auto keep = [&](std::size_t a, std::size_t b, std::int64_t count) {
      if (count >= minSupport) frequent.push_back({singles[a], singles[b], count});
    };
    if (met.empty() || triangle <= lists) {
      rowStart.clear();
      for (std::size_t a = first, size = 0; a < last; size += f - 1 - a, ++a)
        rowStart.push_back(size);
      counts.assign(triangle, 0);
      for (int t = 0; t < data_.numTransactions(); ++t) {
        ranksOf(data_.transaction(t), rank, data_.numItems, present);
        for (std::size_t i = 0; i < present.size(); ++i) {
          const std::size_t a = present[i];
          if (a < first || a >= last) continue;
          // (a, b) sits at rowStart + b - a - 1; unsigned arithmetic wraps back into range.
          const std::size_t base = rowStart[a - first] - (a + 1);
          for (std::size_t j = i + 1; j < present.size(); ++j) ++counts[base + present[j]];
        }
      }
      total(counts);
      for (std::size_t a = first; a < last; ++a) {
        for (std::size_t b = a + 1; b < f; ++b)
          keep(a, b, counts[rowStart[a - first] + (b - a - 1)]);
      }
    } else {
      bucket.assign(last - first + 1, 0);
      for (std::size_t a = first; a < last; ++a) bucket[a - first + 1] = bucket[a - first] + met[a];
      seconds.resize(lists);
      std::vector<std::size_t> fill(bucket.begin(), bucket.end() - 1);
      for (int t = 0; t < data_.numTransactions(); ++t) {
        ranksOf(data_.transaction(t), rank, data_.numItems, present);
        for (std::size_t i = 0; i < present.size(); ++i) {
          const std::size_t a = present[i];
          if (a < first || a >= last) continue;
          for (std::size_t j = i + 1; j < present.size(); ++j)
            seconds[fill[a - first]++] = present[j];
        }
      }
      for (std::size_t a = first; a < last; ++a) {
        const auto begin = seconds.begin() + static_cast<std::ptrdiff_t>(bucket[a - first]);
        const auto end = seconds.begin() + static_cast<std::ptrdiff_t>(bucket[a - first + 1]);
        std::sort(begin, end);
        for (auto run = begin; run != end;) {
          const auto next = std::find_if(run, end, [&](std::uint32_t b) { return b != *run; });
          keep(a, *run, next - run);
          run = next;
        }
      }
    }
    first = last;
  }
  return frequent;
}

}  // namespace apriori::check
