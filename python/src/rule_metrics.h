// The rule measures as mlxtend 0.25 computes them, from the supports as
// fractions (sAC of X u Y, sA of X, sC of Y) and the number of transactions
// n, operation for operation in the same order, so that a threshold keeps
// exactly the rules mlxtend keeps (a rule exactly on a boundary included).
// The package computes the output columns with numpy from the same
// formulas (apriori_bench/_measures.py).
#pragma once

#include <optional>
#include <string_view>

namespace apriori::python {

// In the order of mlxtend's columns after antecedents and consequents.
enum class Metric {
  antecedentSupport,
  consequentSupport,
  support,
  confidence,
  lift,
  representativity,
  leverage,
  conviction,
  zhangsMetric,
  jaccard,
  certainty,
  kulczynski,
};

std::optional<Metric> metricByName(std::string_view name);

// The value of `metric` for one rule.
double metricValue(Metric metric, double sAC, double sA, double sC, double n);

}  // namespace apriori::python
