// gen-transactions: writes a seeded sample transaction file for apriori-bench,
// either market-basket data in the manner of T10I4D100K or a dense 0/1 set.
// The same options and seed always give the same file.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/generator/transaction_generator.h"

int main(int argc, char** argv) {
  BasketConfig config;
  config.numTransactions = 3000;
  config.numItems = 1000;
  bool dense = false;
  double density = 0.5;
  std::string output;

  CLI::App app{"Writes a seeded sample transaction file, one transaction per line."};
  app.add_option("-t,--transactions", config.numTransactions, "number of transactions (lines)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("-i,--items", config.numItems, "number of items; item numbers are 0 to items-1")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("-T,--avg-size", config.avgTransactionSize, "average transaction size")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("-I,--avg-pattern", config.avgPatternSize,
                 "average size of the potential frequent itemsets")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("-L,--patterns", config.numPatterns, "number of potential frequent itemsets")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("-s,--seed", config.seed, "random seed")->capture_default_str();
  app.add_flag("--dense", dense, "every item present with probability --density instead");
  app.add_option("--density", density, "share of items present in --dense mode")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str();
  app.add_option("-o,--output", output, "file to write")->required();
  CLI11_PARSE(app, argc, argv);

  std::ofstream out(output, std::ios::trunc);
  if (!out) {
    std::cerr << "gen-transactions: cannot create \"" << output << "\": " << std::strerror(errno)
              << '\n';
    return 1;
  }
  if (dense) {
    generateDense(config.numTransactions, config.numItems, density, config.seed, out);
  } else {
    generateBaskets(config, out);
  }
  out.close();
  if (!out) {
    std::cerr << "gen-transactions: cannot write \"" << output << "\": " << std::strerror(errno)
              << '\n';
    return 1;
  }
  return 0;
}
