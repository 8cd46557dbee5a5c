// Helpers shared by the design tests: the brute-force oracle, running a
// registered design (a design that is not built yet gives no result, and the
// test skips it), and the design x threads parameters.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mining/collect.h"
#include "mining/designs/design.h"

namespace design_test {

using Rows = std::vector<std::vector<int>>;

// Every itemset of support >= max(1, minSupport), found by enumerating every
// subset of every row and counting; levels in lexicographic order.
inline FrequentItemsets bruteForce(const Rows& rows, std::int64_t minSupport) {
  std::map<std::vector<int>, std::int64_t> counts;
  for (std::vector<int> row : rows) {
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
    const std::size_t n = row.size();
    for (std::uint64_t mask = 1; mask < (std::uint64_t{1} << n); ++mask) {
      std::vector<int> subset;
      for (std::size_t j = 0; j < n; ++j) {
        if (mask & (std::uint64_t{1} << j)) subset.push_back(row[j]);
      }
      ++counts[subset];
    }
  }
  FrequentItemsets result;
  for (std::size_t size = 1;; ++size) {
    FrequentLevel level;
    level.size = static_cast<int>(size);
    for (const auto& [items, count] : counts) {  // std::map: lexicographic
      if (items.size() == size && count >= std::max<std::int64_t>(1, minSupport)) {
        level.add(items, count);
      }
    }
    if (level.count() == 0) break;
    result.levels.push_back(std::move(level));
  }
  return result;
}

inline std::string show(const FrequentItemsets& result) {
  std::string text;
  for (const FrequentLevel& level : result.levels) {
    for (std::size_t i = 0; i < level.count(); ++i) {
      text += showItemset(level.itemset(i)) + ":" + std::to_string(level.supports[i]) + " ";
    }
    text += "\n";
  }
  return text;
}

// ---------------------------------------------------------------------------
// Running a design.

// The design's result in canonical order; any failure fails the test.
inline FrequentItemsets mine(const Design& design, const TransactionList& list,
                             std::int64_t minSupport, int threads, const CountSum* sum = nullptr) {
  MineParams params;
  params.minSupport = minSupport;
  params.threads = threads;
  params.sum = sum;
  return mineToResult(design, list, params);
}

struct DesignRun {
  std::string name;
  int threads;
  const Design& design() const { return *findDesign(name); }
};

inline void PrintTo(const DesignRun& run, std::ostream* out) {
  *out << run.name << " on " << run.threads << " threads";
}

inline std::vector<DesignRun> allRuns(bool distributableOnly) {
  std::vector<DesignRun> runs;
  for (const Design& design : allDesigns()) {
    if (distributableOnly && !design.distributable) continue;
    for (int threads : {1, 2, 3}) runs.push_back({std::string(design.name), threads});
  }
  return runs;
}

inline std::string runName(const testing::TestParamInfo<DesignRun>& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name + "_" + std::to_string(info.param.threads) + "threads";
}

}  // namespace design_test
