// The options of gen-transactions and their ranges. Every value is checked
// before anything is generated, so that an absurd one (an average pattern
// size of 1e300, a billion-item basket over three items, a density of nan)
// gets one message naming the option and its range instead of a run of
// minutes or a file of nonsense.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace apriori::tools {

// Far above every data set in use (the largest standard ones have about a
// million transactions and 50,000 items), low enough that the file stays
// within a few gigabytes and the run within minutes.
inline constexpr long long kMaxGeneratedTransactions = 100'000'000;
inline constexpr long long kMaxGeneratedItems = 10'000'000;
inline constexpr long long kMaxGeneratedPatterns = 1'000'000;
// Items written in all (transactions x average size; transactions x items in
// dense mode, which visits every cell): about 7 GB of text at most.
inline constexpr double kMaxGeneratedCells = 1e9;
inline constexpr double kMaxZipfExponent = 10;

struct GeneratorOptions {
  long long transactions = 3000;
  long long items = 1000;
  double avgSize = 10;    // -T
  double avgPattern = 4;  // -I
  long long patterns = 2000;
  bool dense = false;
  double density = 0.5;
  bool spread = false;  // --density-min given: densities fall from --density to it
  double densityMin = 0;
  bool zipf = false;
  double zipfExponent = 1;
  // Options given on the command line, to refuse those that do not apply to the chosen kind.
  bool avgSizeGiven = false;
  bool basketOnlyGiven = false;  // -I or -L
  bool densityGiven = false;
};

namespace generator_detail {

inline std::string show(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace generator_detail

// Empty when every option is in range and applies; otherwise one line.
inline std::string checkGeneratorOptions(const GeneratorOptions& o) {
  using generator_detail::show;
  const auto whole = [](long long value) { return std::to_string(value); };
  if (o.dense && o.zipf) return "--dense and --zipf are two kinds of data; choose one";
  if (!o.dense && (o.densityGiven || o.spread)) {
    return "--density and --density-min apply to --dense data only";
  }
  if ((o.dense || o.zipf) && o.basketOnlyGiven) {
    return "--avg-pattern and --patterns apply to the basket data only (without --dense or "
           "--zipf)";
  }
  if (o.dense && o.avgSizeGiven) {
    return "--avg-size does not apply to --dense data, where --density sets the row sizes";
  }
  if (o.transactions < 0 || o.transactions > kMaxGeneratedTransactions) {
    return "--transactions " + whole(o.transactions) + ": must be from 0 to " +
           whole(kMaxGeneratedTransactions);
  }
  if (o.items < 1 || o.items > kMaxGeneratedItems) {
    return "--items " + whole(o.items) + ": must be from 1 to " + whole(kMaxGeneratedItems);
  }
  const std::string ofItems = " (the number of items)";
  if (o.dense) {
    if (!std::isfinite(o.density) || o.density < 0 || o.density > 1) {
      return "--density " + show(o.density) + ": must be a share from 0 to 1";
    }
    if (o.spread &&
        (!std::isfinite(o.densityMin) || o.densityMin < 0 || o.densityMin > o.density)) {
      return "--density-min " + show(o.densityMin) + ": must be from 0 to --density (" +
             show(o.density) + ")";
    }
    if (static_cast<double>(o.transactions) * static_cast<double>(o.items) > kMaxGeneratedCells) {
      return "--transactions x --items is " +
             show(static_cast<double>(o.transactions) * static_cast<double>(o.items)) +
             " cells; dense data may have at most " + show(kMaxGeneratedCells);
    }
    return {};
  }
  if (!std::isfinite(o.avgSize) || o.avgSize < 1 || o.avgSize > static_cast<double>(o.items)) {
    return "--avg-size " + show(o.avgSize) + ": must be from 1 to " + whole(o.items) + ofItems;
  }
  if (static_cast<double>(o.transactions) * o.avgSize > kMaxGeneratedCells) {
    return "--transactions x --avg-size is " +
           show(static_cast<double>(o.transactions) * o.avgSize) + " items in all; at most " +
           show(kMaxGeneratedCells) + " are written";
  }
  if (o.zipf) {
    if (!std::isfinite(o.zipfExponent) || o.zipfExponent < 0 || o.zipfExponent > kMaxZipfExponent) {
      return "--zipf " + show(o.zipfExponent) + ": the exponent must be from 0 (every item " +
             "alike) to " + show(kMaxZipfExponent);
    }
    return {};
  }
  if (!std::isfinite(o.avgPattern) || o.avgPattern < 1 ||
      o.avgPattern > static_cast<double>(o.items)) {
    return "--avg-pattern " + show(o.avgPattern) + ": must be from 1 to " + whole(o.items) +
           ofItems;
  }
  if (o.patterns < 1 || o.patterns > kMaxGeneratedPatterns) {
    return "--patterns " + whole(o.patterns) + ": must be from 1 to " +
           whole(kMaxGeneratedPatterns);
  }
  return {};
}

}  // namespace apriori::tools
