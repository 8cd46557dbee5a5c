#include "pipeline/explosion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace apriori::pipeline {

namespace {

// Below this many itemsets an output is large but ordinary (chess.dat at
// its lowest usual supports writes about 2^24).
constexpr int kExplodingLog2 = 32;

}  // namespace

OutputBound outputLowerBound(const data::TransactionList& data, std::int64_t minSupport,
                             std::int64_t budget, int minItems) {
  OutputBound best;
  minSupport = std::max<std::int64_t>(1, minSupport);
  const auto items = static_cast<std::size_t>(std::max(0, data.numItems));
  // An item's perfect extensions lie in every row that holds it, so an item
  // in any row shorter than minItems items cannot show an explosion: only
  // items found in long rows alone are looked at, which on most data is
  // none at all.
  const auto longRow = static_cast<std::size_t>(std::max(1, minItems));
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
    if (shortestRow[i] >= longRow) {
      candidates.push_back(static_cast<int>(i));
    }
  }
  if (candidates.empty()) return best;
  std::vector<std::vector<int>> rows(items);
  for (int t = 0; t < data.numTransactions(); ++t) {
    const auto row = data.transaction(t);
    if (row.size() < longRow) continue;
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

namespace {

// log2 of the sum of 2^terms, without overflow.
double log2Sum(const std::vector<double>& terms) {
  if (terms.empty()) return -HUGE_VAL;
  const double top = *std::max_element(terms.begin(), terms.end());
  double sum = 0;
  for (double t : terms) sum += std::exp2(t - top);
  return top + std::log2(sum);
}

double log2Binomial(int n, int k) {
  return (std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0)) / std::log(2.0);
}

// The largest size that counts: maxSize, or every size up to n.
int sizesUpTo(int n, int maxSize) { return maxSize > 0 ? std::min(n, maxSize) : n; }

}  // namespace

double log2Itemsets(int n, int maxSize) {
  // Every size: 2^n - 1, said as 2^n as the warning always has (n >= 32 there).
  if (n <= 0) return -HUGE_VAL;
  if (sizesUpTo(n, maxSize) == n) return n;
  std::vector<double> terms;
  for (int k = 1; k <= sizesUpTo(n, maxSize); ++k) terms.push_back(log2Binomial(n, k));
  return log2Sum(terms);
}

double log2CertainRules(int p, int maxSize, bool singleConsequent) {
  // Z = {i} + Q, Q of q >= 1 of the p items, |Z| = q + 1 <= maxSize; the
  // antecedent {i} + Q' for Q' a proper subset of Q (2^q - 1 of them), or Q
  // less one item (q of them) with one item on the right.
  const int most = maxSize > 0 ? std::min(p, maxSize - 1) : p;
  std::vector<double> terms;
  for (int q = 1; q <= most; ++q) {
    const double splits =
        singleConsequent ? std::log2(static_cast<double>(q)) : q + std::log2(1 - std::exp2(-q));
    terms.push_back(log2Binomial(p, q) + splits);
  }
  return log2Sum(terms);
}

int explodingItems(const RunShape& shape) {
  if (shape.target != mining::Target::all && !shape.judgesAmongAll) return INT_MAX;
  if (!shape.rules || shape.liftAboveOne || shape.ruleCap) return kExplodingLog2;
  // The fewest items, i and p others, whose rules reach 2^32 (21 others give
  // 3^21 - 2^21, about 10^10; with one item on the right, 29 give 29 x 2^28).
  int p = 1;
  while (p < kExplodingLog2 && log2CertainRules(p, 0, shape.singleConsequent) < kExplodingLog2) {
    ++p;
  }
  return p + 1;
}

RunEstimate estimateRun(const OutputBound& bound, const RunShape& shape) {
  RunEstimate estimate;
  if (bound.item < 0 || bound.log2 <= 0) return estimate;
  if (shape.target != mining::Target::all && !shape.judgesAmongAll) return estimate;
  // Judging closed or maximal, a level-wise design counts one level past maxSize.
  const int counted =
      shape.target != mining::Target::all && shape.maxSize > 0 ? shape.maxSize + 1 : shape.maxSize;
  estimate.log2 = std::max(0.0, log2Itemsets(bound.log2, counted));
  if (shape.rules && !shape.liftAboveOne && !shape.ruleCap) {
    const double rules = log2CertainRules(bound.log2 - 1, shape.maxSize, shape.singleConsequent);
    if (rules > estimate.log2) estimate = {rules, true};
  }
  return estimate;
}

std::string explosionWarning(const OutputBound& bound, const RunShape& shape,
                             const data::ItemLabels& labels, std::int64_t minSupport) {
  const RunEstimate estimate = estimateRun(bound, shape);
  if (estimate.log2 < kExplodingLog2) return {};
  const int log2 = static_cast<int>(std::floor(estimate.log2));
  const int decimal = static_cast<int>(std::floor(estimate.log2 * std::log10(2.0)));
  const std::string label = bound.item < labels.size() ? std::string(labels.label(bound.item))
                                                       : std::to_string(bound.item);
  const std::string many =
      "2^" + std::to_string(log2) + " (about 10^" + std::to_string(decimal) + ")";
  // A level-wise design judging closed or maximal counts one size more.
  const int largest =
      shape.maxSize > 0 && shape.target != mining::Target::all ? shape.maxSize + 1 : shape.maxSize;
  const std::string within = largest > 0 && largest < bound.log2
                                 ? " of at most " + std::to_string(largest) + " items"
                                 : "";
  const std::string why = "item " + label + " occurs only in transactions that all hold the same " +
                          std::to_string(bound.log2 - 1) + " other items, and ";
  std::string text = "warning: at support " + std::to_string(minSupport);
  std::string remedy = "raise the support or limit --max-size";
  if (estimate.rules) {
    text += " the rules number at least " + many + ": " + why + "every rule among them" + within +
            " holds with confidence 1.";
    remedy = "raise the support, limit --max-size or stop at --max-rules N";
  } else if (shape.target != mining::Target::all) {
    text += " design " + shape.design + " counts at least " + many + " frequent itemsets" + within +
            " to find the " + (shape.target == mining::Target::closed ? "closed" : "maximal") +
            " ones: " + why + "every combination of them is frequent.";
    remedy = "use --design eclat, raise the support or limit --max-size";
  } else {
    text += " the result holds at least " + many + " itemsets" + within + ": " + why +
            "every combination of them" + within + " is frequent.";
  }
  return text + " This run cannot end in any useful time; " + remedy + ". Ctrl-C stops it.";
}

}  // namespace apriori::pipeline
