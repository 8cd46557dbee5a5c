/*
 * Reduces the timed runs to one row per configuration and then relates the rows to each other.
 * summarize needs two passes: the first gathers the times and takes their statistics with
 * timeStats, the second fills in the speed-ups. They cannot be merged, because a baseline may
 * stand after the rows that are measured against it.
 */
#include "compare/statistics.h"

#include <algorithm>
#include <map>

namespace apriori::compare {

// Takes a copy because it sorts. For 4, 1, 3, 2 the median is (2 + 3) / 2 = 2.5 and the spread (4
// - 1) / 2.5 = 1.2. An empty list gives all zeros.
TimeStats timeStats(std::vector<double> values) {
  TimeStats stats;
  if (values.empty()) return stats;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  stats.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  stats.min = values.front();
  stats.max = values.back();
  stats.spread = stats.median > 0 ? (stats.max - stats.min) / stats.median : 0;
  return stats;
}

namespace {

std::optional<double> ratio(std::optional<double> baseline, double time) {
  if (!baseline || time <= 0) return std::nullopt;
  return *baseline / time;
}

}  // namespace

std::vector<SummaryRow> summarize(const SweepResult& result) {
  std::vector<SummaryRow> rows;
  for (std::size_t c = 0; c < result.configurations.size(); ++c) {
    std::vector<double> mining;
    std::vector<double> layout;
    std::size_t itemsets = 0;
    for (const RunRecord& run : result.runs) {
      if (run.configuration != c) continue;
      mining.push_back(run.miningSeconds);
      layout.push_back(run.layoutSeconds);
      itemsets = run.itemsets;
    }
    // A configuration without a timed run gets no row. One that failed in a later repetition keeps
    // a row made from its earlier runs.
    if (mining.empty()) continue;
    const Configuration& configuration = result.configurations[c];
    SummaryRow row;
    row.design = std::string(configuration.design->name);
    row.threads = configuration.threads;
    row.mining = timeStats(std::move(mining));
    row.layoutSeconds = timeStats(std::move(layout)).median;
    row.itemsets = itemsets;
    rows.push_back(std::move(row));
  }

  // The baselines: the serial design's median, and each design's median on one thread.
  std::optional<double> serial;
  std::map<std::string, double> oneThread;
  for (const SummaryRow& row : rows) {
    if (row.design == kSerialDesign && row.threads == 1) serial = row.mining.median;
    // A median of 0 is no baseline: the design's speed-up and efficiency then stay empty instead
    // of becoming 0.
    if (row.threads == 1 && row.mining.median > 0) oneThread[row.design] = row.mining.median;
  }
  for (SummaryRow& row : rows) {
    if (serial && *serial > 0) row.speedUpOverSerial = ratio(serial, row.mining.median);
    const auto own = oneThread.find(row.design);
    if (own != oneThread.end()) {
      row.speedUpOverOneThread = ratio(own->second, row.mining.median);
      // With 8 s on one thread and 2.5 s on four, the speed-up is 3.2 and the efficiency 0.8.
      if (row.speedUpOverOneThread) row.efficiency = *row.speedUpOverOneThread / row.threads;
    }
  }
  return rows;
}

}  // namespace apriori::compare
