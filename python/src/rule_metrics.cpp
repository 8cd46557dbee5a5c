#include "rule_metrics.h"

#include <cmath>
#include <limits>

namespace apriori::python {

namespace {

constexpr std::string_view kNames[] = {
    "antecedent support", "consequent support", "support",    "confidence",    "lift",
    "representativity",   "leverage",           "conviction", "zhangs_metric", "jaccard",
    "certainty",          "kulczynski",
};

// mlxtend writes n - 0 and x * n - 0 (the counts of missing entries are 0
// here); subtracting zero changes no double, so they are left out.
double confidence(double sAC, double sA, double n) { return (sAC * n) / (sA * n); }

}  // namespace

std::optional<Metric> metricByName(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (kNames[i] == name) return static_cast<Metric>(i);
  }
  return std::nullopt;
}

double metricValue(Metric metric, double sAC, double sA, double sC, double n) {
  switch (metric) {
    case Metric::antecedentSupport:
      return sA;
    case Metric::consequentSupport:
      return sC;
    case Metric::support:
      return sAC;
    case Metric::confidence:
      return confidence(sAC, sA, n);
    case Metric::lift:
      return confidence(sAC, sA, n) / sC;
    case Metric::representativity:
      return n / n;
    case Metric::leverage:
      return sAC - sA * sC;
    case Metric::conviction: {
      // Infinite where confidence is 1 or more (or not a number), as numpy's masks give it.
      const double conf = confidence(sAC, sA, n);
      return conf < 1.0 ? (1.0 - sC) / (1.0 - conf) : std::numeric_limits<double>::infinity();
    }
    case Metric::zhangsMetric: {
      const double a = sAC * (1 - sA);
      const double b = sA * (sC - sAC);
      // np.maximum: NaN when either is NaN.
      const double denominator = std::isnan(a) || std::isnan(b) ? a + b : (a >= b ? a : b);
      return denominator == 0 ? 0.0 : (sAC - sA * sC) / denominator;
    }
    case Metric::jaccard:
      return sAC / (sA + sC - sAC);
    case Metric::certainty: {
      const double denominator = 1 - sC;
      return denominator == 0 ? 0.0 : (confidence(sAC, sA, n) - sC) / denominator;
    }
    case Metric::kulczynski:
      return (confidence(sAC, sA, n) + confidence(sAC, sC, n)) / 2;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace apriori::python
