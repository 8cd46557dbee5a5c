#include "tools/generator/transaction_generator.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace apriori::tools {

namespace {

void writeLine(std::vector<int>& items, std::ostream& out) {
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out << ' ';
    out << items[i];
  }
  out << '\n';
}

struct Pattern {
  std::vector<int> items;
  double corruption;  // chance to drop items when the pattern is used
};

}  // namespace

void generateBaskets(const BasketConfig& config, std::ostream& out) {
  std::mt19937_64 rng(config.seed);
  const int numItems = std::max(config.numItems, 1);
  std::uniform_int_distribution<int> anyItem(0, numItems - 1);
  std::poisson_distribution<int> patternSize(std::max(config.avgPatternSize - 1.0, 0.1));
  std::poisson_distribution<int> transactionSize(std::max(config.avgTransactionSize - 1.0, 0.1));
  std::exponential_distribution<double> weight(1.0);
  std::normal_distribution<double> corruption(0.5, 0.1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);

  // Patterns share about half their items with the one before, as in real baskets.
  std::vector<Pattern> patterns;
  std::vector<double> weights;
  for (int p = 0; p < std::max(config.numPatterns, 1); ++p) {
    Pattern pattern;
    const int size = std::min(1 + patternSize(rng), numItems);
    if (!patterns.empty()) {
      const std::vector<int>& previous = patterns.back().items;
      const int shared = std::min(static_cast<int>(previous.size()), size / 2);
      pattern.items.assign(previous.begin(), previous.begin() + shared);
    }
    while (static_cast<int>(pattern.items.size()) < size) pattern.items.push_back(anyItem(rng));
    pattern.corruption = std::clamp(corruption(rng), 0.0, 1.0);
    patterns.push_back(std::move(pattern));
    weights.push_back(weight(rng));
  }
  std::discrete_distribution<int> pickPattern(weights.begin(), weights.end());

  std::vector<int> line;
  for (int t = 0; t < config.numTransactions; ++t) {
    line.clear();
    const int target = 1 + transactionSize(rng);
    while (static_cast<int>(line.size()) < target) {
      const Pattern& pattern = patterns[static_cast<std::size_t>(pickPattern(rng))];
      for (const int item : pattern.items) {
        if (unit(rng) >= pattern.corruption) line.push_back(item);
      }
      // A pattern that would overflow the line is kept half the time, as the
      // classic generator does, so that sizes stay near the average.
      if (static_cast<int>(line.size()) > target && unit(rng) < 0.5) break;
      if (pattern.items.empty()) line.push_back(anyItem(rng));
    }
    writeLine(line, out);
  }
}

void generateDense(int numTransactions, int numItems, double density, std::uint64_t seed,
                   std::ostream& out) {
  std::mt19937_64 rng(seed);
  std::bernoulli_distribution present(std::clamp(density, 0.0, 1.0));
  std::vector<int> line;
  for (int t = 0; t < numTransactions; ++t) {
    line.clear();
    for (int i = 0; i < numItems; ++i) {
      if (present(rng)) line.push_back(i);
    }
    writeLine(line, out);
  }
}

void generateDenseSpread(int numTransactions, int numItems, double maxDensity, double minDensity,
                         std::uint64_t seed, std::ostream& out) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Item i's density falls linearly from maxDensity (item 0) to minDensity
  // (the last item), so that a few items are in almost every row and long
  // frequent itemsets exist at high supports, as in the classic dense sets.
  std::vector<double> density(static_cast<std::size_t>(std::max(numItems, 0)));
  for (int i = 0; i < numItems; ++i) {
    const double share = numItems > 1 ? static_cast<double>(i) / (numItems - 1) : 0.0;
    density[static_cast<std::size_t>(i)] =
        std::clamp(maxDensity - share * (maxDensity - minDensity), 0.0, 1.0);
  }
  std::vector<int> line;
  for (int t = 0; t < numTransactions; ++t) {
    line.clear();
    for (int i = 0; i < numItems; ++i) {
      if (unit(rng) < density[static_cast<std::size_t>(i)]) line.push_back(i);
    }
    writeLine(line, out);
  }
}

void generateZipf(int numTransactions, int numItems, double avgTransactionSize, double exponent,
                  std::uint64_t seed, std::ostream& out) {
  std::mt19937_64 rng(seed);
  // Item i is drawn with weight 1 / (i + 1)^exponent: a few items are in many
  // baskets and most are rare, as in retail data.
  std::vector<double> weights(static_cast<std::size_t>(std::max(numItems, 1)));
  for (std::size_t i = 0; i < weights.size(); ++i) {
    weights[i] = 1.0 / std::pow(static_cast<double>(i + 1), exponent);
  }
  std::discrete_distribution<int> pickItem(weights.begin(), weights.end());
  std::poisson_distribution<int> size(std::max(avgTransactionSize - 1.0, 0.0));
  std::vector<int> line;
  for (int t = 0; t < numTransactions; ++t) {
    line.clear();
    if (numItems > 0) {
      const int target = 1 + size(rng);
      for (int j = 0; j < target; ++j) line.push_back(pickItem(rng));
    }
    writeLine(line, out);
  }
}

}  // namespace apriori::tools
