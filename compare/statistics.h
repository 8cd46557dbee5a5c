// The figures of a comparison: per design and thread count, the median, min
// and max of the repeated mining times, the layout time, the speed-ups and
// the spread of the repetitions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compare/sweep.h"

namespace apriori::compare {

// A spread (max - min) / median above this makes the figures doubtful.
inline constexpr double kSpreadWarning = 0.10;
// An efficiency above this (more than the threads' share of speed-up) is
// rarely real: a timed region that holds more than the mining, or a
// one-thread run slowed by the machine, is likelier.
inline constexpr double kSuperlinearWarning = 1.1;

struct TimeStats {
  double median = 0;
  double min = 0;
  double max = 0;
  double spread = 0;  // (max - min) / median; 0 when the median is 0
};

// Of a non-empty list; the median of an even count is the mean of the middle two.
TimeStats timeStats(std::vector<double> values);

struct SummaryRow {
  std::string design;
  int threads = 1;
  TimeStats mining;
  double layoutSeconds = 0;  // median
  std::size_t itemsets = 0;
  // Empty when the baseline did not run (or took no measurable time).
  std::optional<double> speedUpOverSerial;
  std::optional<double> speedUpOverOneThread;
  std::optional<double> efficiency;  // speed-up over one thread / threads

  bool spreadTooWide() const { return mining.spread > kSpreadWarning; }
  bool superlinear() const { return efficiency && *efficiency > kSuperlinearWarning; }
};

// One row per configuration that has runs, in the sweep's order.
std::vector<SummaryRow> summarize(const SweepResult& result);

}  // namespace apriori::compare
