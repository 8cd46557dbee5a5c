// Helpers shared by the design tests: the brute-force oracle and what it
// expects under the size bounds and targets, running a registered design,
// and the design x threads parameters.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mining/collect.h"
#include "mining/designs/design.h"
#include "tests/support/test_support.h"

// gtest shows a result as its itemsets (the first few thousand characters),
// not as the bytes of the struct.
inline void PrintTo(const apriori::mining::FrequentItemsets& result, std::ostream* out) {
  std::string text;
  for (const apriori::mining::FrequentLevel& level : result.levels) {
    for (std::size_t i = 0; i < level.count() && text.size() < 4000; ++i)
      text += apriori::mining::showItemset(level.itemset(i)) + ":" +
              std::to_string(level.supports[i]) + " ";
  }
  *out << (text.size() < 4000 ? text : text + "...");
}

namespace design_test {

using Rows = std::vector<std::vector<int>>;

// Every itemset of support >= max(1, minSupport), found by enumerating every
// subset of every row and counting; levels in lexicographic order.
inline apriori::mining::FrequentItemsets bruteForce(const Rows& rows, std::int64_t minSupport) {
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
  apriori::mining::FrequentItemsets result;
  for (std::size_t size = 1;; ++size) {
    apriori::mining::FrequentLevel level;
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

// Rows of items [0, numItems), each present with probability `density`.
inline Rows randomRows(std::mt19937& rng, int numRows, int numItems, double density) {
  std::bernoulli_distribution present(density);
  Rows rows(static_cast<std::size_t>(numRows));
  for (std::vector<int>& row : rows) {
    for (int item = 0; item < numItems; ++item) {
      if (present(rng)) row.push_back(item);
    }
  }
  return rows;
}

// The largest count of any item.
inline std::int64_t largestItemCount(const Rows& rows, int numItems) {
  std::vector<std::int64_t> counts(static_cast<std::size_t>(numItems) + 1, 0);
  for (const std::vector<int>& row : rows) {
    for (int item : row) ++counts[static_cast<std::size_t>(item)];
  }
  return *std::max_element(counts.begin(), counts.end());
}

// A level written out: each itemset with its support.
inline apriori::mining::FrequentLevel levelOf(
    int size, std::vector<std::pair<std::vector<int>, std::int64_t>> itemsets) {
  apriori::mining::FrequentLevel level;
  level.size = size;
  for (const auto& [items, support] : itemsets) level.add(items, support);
  return level;
}

// What a design must deliver for `params` out of `all`, every itemset of
// support >= params.minSupport (the oracle's): sizes within [minSize,
// maxSize] only, and for a target only the closed (no superset of the same
// support) or maximal (no frequent superset) itemsets, supersets being
// searched up to maxSize. A superset of the same support or a frequent one
// exists exactly when an immediate one does (supports only fall as items are
// added), so one item more is looked up. Levels up to the largest size
// delivered, empty ones included, as CollectingReceiver gives them.
inline apriori::mining::FrequentItemsets expectedFor(apriori::mining::FrequentItemsets all,
                                                     const apriori::mining::MineParams& params) {
  // Closed and maximal are judged among every frequent itemset; the sizes
  // only limit which of them are delivered.
  std::map<std::vector<int>, std::int64_t> support;
  int largestItem = -1;
  for (const apriori::mining::FrequentLevel& level : all.levels) {
    for (std::size_t i = 0; i < level.count(); ++i) {
      const std::span<const int> items = level.itemset(i);
      support.emplace(std::vector<int>(items.begin(), items.end()), level.supports[i]);
      largestItem = std::max(largestItem, items.back());
    }
  }
  apriori::mining::FrequentItemsets out;
  for (const apriori::mining::FrequentLevel& level : all.levels) {
    apriori::mining::FrequentLevel kept;
    kept.size = level.size;
    for (std::size_t i = 0; i < level.count(); ++i) {
      const std::span<const int> x = level.itemset(i);
      bool ruledOut = false;
      for (int item = 0;
           item <= largestItem && !ruledOut && params.target != apriori::mining::Target::all;
           ++item) {
        if (std::binary_search(x.begin(), x.end(), item)) continue;
        std::vector<int> bigger(x.begin(), x.end());
        bigger.insert(std::upper_bound(bigger.begin(), bigger.end(), item), item);
        const auto it = support.find(bigger);
        if (it == support.end()) continue;
        ruledOut =
            params.target == apriori::mining::Target::maximal || it->second == level.supports[i];
      }
      if (!ruledOut && level.size >= params.minSize) kept.add(x, level.supports[i]);
    }
    if (params.maxSize > 0 && level.size > params.maxSize) break;
    out.levels.push_back(std::move(kept));
  }
  while (!out.levels.empty() && out.levels.back().count() == 0) out.levels.pop_back();
  return out;
}

inline apriori::mining::FrequentItemsets expectedFor(const Rows& rows,
                                                     const apriori::mining::MineParams& params) {
  return expectedFor(bruteForce(rows, params.minSupport), params);
}

inline std::string show(const apriori::mining::FrequentItemsets& result) {
  std::string text;
  for (const apriori::mining::FrequentLevel& level : result.levels) {
    for (std::size_t i = 0; i < level.count(); ++i) {
      text += apriori::mining::showItemset(level.itemset(i)) + ":" +
              std::to_string(level.supports[i]) + " ";
    }
    text += "\n";
  }
  return text;
}

// ---------------------------------------------------------------------------
// Running a design.

// The design's result in canonical order; any failure fails the test.
inline apriori::mining::FrequentItemsets mine(const apriori::mining::Design& design,
                                              const apriori::data::TransactionList& list,
                                              std::int64_t minSupport, int threads,
                                              const apriori::mining::CountSum* sum = nullptr) {
  apriori::mining::MineParams params;
  params.minSupport = minSupport;
  params.threads = threads;
  params.sum = sum;
  return apriori::mining::mineToResult(design, list, params);
}

// Keeps every itemset delivered, like a writer would, and asks the design to
// stop once it has `limit` of them (0: never).
class StoppingReceiver : public apriori::mining::ItemsetReceiver {
 public:
  explicit StoppingReceiver(std::size_t limit) : limit_(limit) {
    bins_.push_back(std::make_unique<Bin>(*this));
  }
  Part& first() override { return *bins_.front(); }
  std::vector<Part*> split(Part&, std::size_t n) override {
    const std::lock_guard lock(mutex_);
    std::vector<Part*> parts;
    for (std::size_t i = 0; i < n; ++i) {
      bins_.push_back(std::make_unique<Bin>(*this));
      parts.push_back(bins_.back().get());
    }
    return parts;
  }
  void close(Part& part) override {
    const std::lock_guard lock(mutex_);
    static_cast<Bin&>(part).closed = true;
  }

  bool allClosed() const {
    const std::lock_guard lock(mutex_);
    return std::all_of(bins_.begin(), bins_.end(), [](const auto& bin) { return bin->closed; });
  }
  // Every itemset received, items ascending, with its support.
  std::map<std::vector<int>, std::int64_t> received() const {
    const std::lock_guard lock(mutex_);
    std::map<std::vector<int>, std::int64_t> all;
    for (const auto& bin : bins_) all.insert(bin->got.begin(), bin->got.end());
    return all;
  }
  std::size_t count() const { return count_.load(); }

 private:
  struct Bin final : Part {
    explicit Bin(StoppingReceiver& owner) : owner(owner) {}
    void add(std::span<const int> items, std::int64_t support) override {
      std::vector<int> sorted(items.begin(), items.end());
      std::sort(sorted.begin(), sorted.end());
      got.emplace_back(std::move(sorted), support);
      if (++owner.count_ >= owner.limit_ && owner.limit_ > 0) owner.requestStop();
    }
    StoppingReceiver& owner;
    std::vector<std::pair<std::vector<int>, std::int64_t>> got;
    bool closed = false;
  };
  const std::size_t limit_;
  std::atomic<std::size_t> count_{0};
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Bin>> bins_;
};

struct DesignRun {
  std::string name;
  int threads;
  const apriori::mining::Design& design() const { return *apriori::mining::findDesign(name); }
};

inline void PrintTo(const DesignRun& run, std::ostream* out) {
  *out << run.name << " on " << run.threads << " threads";
}

inline std::vector<DesignRun> allRuns(bool distributableOnly) {
  std::vector<DesignRun> runs;
  for (const apriori::mining::Design& design : apriori::mining::allDesigns()) {
    if (distributableOnly && !design.distributable) continue;
    for (int threads : {1, 2, 3}) {
      // Under a sanitizer one region per candidate costs milliseconds: the
      // per-candidate design runs on 1 and 2 threads there (all three in
      // the release build).
      if (test_support::kSanitized && design.name == "per-candidate" && threads == 3) continue;
      if (test_support::kThreadSanitized && threads == 1) continue;
      runs.push_back({std::string(design.name), threads});
    }
  }
  return runs;
}

// The designs that mine closed and maximal itemsets themselves.
inline std::vector<DesignRun> targetRuns() {
  std::vector<DesignRun> runs;
  for (const apriori::mining::Design& design : apriori::mining::allDesigns()) {
    if (!design.targets) continue;
    for (int threads : {1, 2, 3}) {
      if (test_support::kThreadSanitized && threads == 1) continue;
      runs.push_back({std::string(design.name), threads});
    }
  }
  return runs;
}

inline std::string runName(const testing::TestParamInfo<DesignRun>& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name + "_" + std::to_string(info.param.threads) + "threads";
}

}  // namespace design_test
