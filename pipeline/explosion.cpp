#include "pipeline/explosion.h"

#include <algorithm>
#include <cmath>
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
  const auto items = static_cast<std::size_t>(std::max(0, data.numItems));
  std::vector<std::int64_t> support(items, 0);
  for (int item : data.items) ++support[static_cast<std::size_t>(item)];
  std::vector<int> frequent;
  for (std::size_t i = 0; i < items; ++i) {
    if (support[i] >= std::max<std::int64_t>(1, minSupport))
      frequent.push_back(static_cast<int>(i));
  }
  if (frequent.empty()) return best;
  best = {1, frequent.front()};
  // Rows of each frequent item, found once.
  std::vector<std::vector<int>> rows(items);
  for (int t = 0; t < data.numTransactions(); ++t) {
    for (int item : data.transaction(t)) {
      if (support[static_cast<std::size_t>(item)] >= minSupport) {
        rows[static_cast<std::size_t>(item)].push_back(t);
      }
    }
  }
  std::sort(frequent.begin(), frequent.end(), [&](int a, int b) {
    return support[static_cast<std::size_t>(a)] < support[static_cast<std::size_t>(b)];
  });
  std::vector<std::int64_t> together(items, 0);
  std::int64_t spent = 0;
  for (int item : frequent) {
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
