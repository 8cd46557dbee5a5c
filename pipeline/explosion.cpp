#include "pipeline/explosion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

// Below this many itemsets an output is large but ordinary (chess.dat at
// its lowest usual supports writes about 2^24).
constexpr int kExplodingLog2 = 32;

}  // namespace

OutputBound outputLowerBound(const TransactionList& data, std::int64_t minSupport,
                             std::int64_t budget) {
  OutputBound best;
  minSupport = std::max<std::int64_t>(1, minSupport);
  const auto items = static_cast<std::size_t>(std::max(0, data.numItems));
  // An item's perfect extensions lie in every row that holds it, so an item
  // in any row shorter than kExplodingLog2 items cannot show an explosion:
  // only items found in long rows alone are looked at, which on most data
  // is none at all.
  std::vector<std::int64_t> support(items, 0);
  std::vector<std::size_t> shortestRow(items, SIZE_MAX);
  for (int t = 0; t < data.numTransactions(); ++t) {
    const auto row = data.transaction(t);
    for (int item : row) {
      const auto i = static_cast<std::size_t>(item);
      ++support[i];
      shortestRow[i] = std::min(shortestRow[i], row.size());
    }
  }
  std::vector<int> candidates;
  for (std::size_t i = 0; i < items; ++i) {
    if (support[i] < minSupport) continue;
    if (best.item < 0) best = {1, static_cast<int>(i)};
    if (shortestRow[i] >= static_cast<std::size_t>(kExplodingLog2)) {
      candidates.push_back(static_cast<int>(i));
    }
  }
  if (candidates.empty()) return best;
  std::vector<std::vector<int>> rows(items);
  for (int t = 0; t < data.numTransactions(); ++t) {
    const auto row = data.transaction(t);
    if (row.size() < static_cast<std::size_t>(kExplodingLog2)) continue;
    for (int item : row) {
      if (std::binary_search(candidates.begin(), candidates.end(), item)) {
        rows[static_cast<std::size_t>(item)].push_back(t);
      }
    }
  }
  // Cheapest first: the rarest items, whose rows are fewest.
  std::sort(candidates.begin(), candidates.end(), [&](int a, int b) {
    return support[static_cast<std::size_t>(a)] < support[static_cast<std::size_t>(b)];
  });
  std::vector<std::int64_t> together(items, 0);
  std::int64_t spent = 0;
  for (int item : candidates) {
    const std::vector<int>& mine = rows[static_cast<std::size_t>(item)];
    std::int64_t cost = 0;
    for (int t : mine) cost += static_cast<std::int64_t>(data.transaction(t).size());
    if (spent + cost > budget) break;
    spent += cost;
    for (int t : mine) {
      for (int other : data.transaction(t)) ++together[static_cast<std::size_t>(other)];
    }
    int perfect = 0;
    for (int t : mine) {
      for (int other : data.transaction(t)) {
        auto& n = together[static_cast<std::size_t>(other)];
        if (n == static_cast<std::int64_t>(mine.size()) && other != item) ++perfect;
        n = -1;  // counted once; reset below
      }
    }
    for (int t : mine) {
      for (int other : data.transaction(t)) together[static_cast<std::size_t>(other)] = 0;
    }
    if (perfect + 1 > best.log2) best = {perfect + 1, item};
  }
  return best;
}

std::string explosionWarning(const OutputBound& bound, const ItemLabels& labels,
                             std::int64_t minSupport) {
  if (bound.log2 < kExplodingLog2 || bound.item < 0) return {};
  const double decimal = bound.log2 * std::log10(2.0);
  const std::string label = bound.item < labels.size() ? std::string(labels.label(bound.item))
                                                       : std::to_string(bound.item);
  return "warning: at support " + std::to_string(minSupport) + " the result holds at least 2^" +
         std::to_string(bound.log2) + " (about 10^" + std::to_string(static_cast<int>(decimal)) +
         ") itemsets: item " + label + " occurs only in transactions that all hold the same " +
         std::to_string(bound.log2 - 1) +
         " other items, and every combination of them is frequent. This run cannot end in any "
         "useful time; raise the support or limit --max-size. Ctrl-C stops it.";
}
