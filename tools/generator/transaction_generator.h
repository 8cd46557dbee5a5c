// Seeded synthetic transaction data in the manner of the classic market-basket
// generators (T10I4D100K and kin): transactions are built from a pool of
// weighted "potential frequent itemsets", so real frequent itemsets exist.
// Used by the demo, the benchmarks and the tests; the same seed gives the same file.
#pragma once

#include <cstdint>
#include <ostream>

namespace apriori::tools {

struct BasketConfig {
  int numTransactions = 100000;
  int numItems = 1000;
  double avgTransactionSize = 10.0;  // T
  double avgPatternSize = 4.0;       // I
  int numPatterns = 2000;            // L
  std::uint64_t seed = 1;
};

// Writes one transaction per line, items ascending, separated by one blank.
void generateBaskets(const BasketConfig& config, std::ostream& out);

// A dense set: every item is present in each transaction with probability `density`.
void generateDense(int numTransactions, int numItems, double density, std::uint64_t seed,
                   std::ostream& out);

// A dense set whose item densities fall linearly from maxDensity (item 0) to
// minDensity (the last item), like the classic dense sets (chess, mushroom).
void generateDenseSpread(int numTransactions, int numItems, double maxDensity, double minDensity,
                         std::uint64_t seed, std::ostream& out);

// A sparse retail-like set: transaction sizes 1 + Poisson(avg - 1), items of
// Zipf-like popularity (weight 1 / (i + 1)^exponent).
void generateZipf(int numTransactions, int numItems, double avgTransactionSize, double exponent,
                  std::uint64_t seed, std::ostream& out);

}  // namespace apriori::tools
