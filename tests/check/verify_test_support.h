// Helpers of the checker's tests: a brute-force enumeration of the frequent
// itemsets of small data (all, closed or maximal), random small data, and
// short forms of a check.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <random>
#include <string>
#include <vector>

#include "check/verify.h"
#include "results/read/itemset_file.h"
#include "tests/support/test_support.h"

namespace verify_test {

// The sweeps of single faults try every itemset in the release build; under
// a sanitizer every fourth: the same paths through the checker in a quarter
// of the time (there they took a minute).
inline constexpr std::size_t kFaultStep = test_support::kSanitized ? 4 : 1;

using Rows = std::vector<std::vector<int>>;

// Every itemset occurring in at least `minSupport` rows, by enumerating all
// subsets of the (at most 16) items.
inline apriori::mining::FrequentItemsets bruteForce(const apriori::data::TransactionList& data,
                                                    std::int64_t minSupport) {
  std::vector<std::uint32_t> masks;
  for (int t = 0; t < data.numTransactions(); ++t) {
    std::uint32_t mask = 0;
    for (int item : data.transaction(t)) mask |= 1u << item;
    masks.push_back(mask);
  }
  std::vector<std::vector<int>> sets;
  std::vector<std::int64_t> supports;
  for (std::uint32_t s = 1; s < (1u << data.numItems); ++s) {
    const auto support =
        std::ranges::count_if(masks, [s](std::uint32_t m) { return (m & s) == s; });
    if (support < minSupport) continue;
    std::vector<int>& items = sets.emplace_back();
    for (int i = 0; i < data.numItems; ++i) {
      if (s & (1u << i)) items.push_back(i);
    }
    supports.push_back(support);
  }
  std::vector<std::size_t> order(sets.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
    return sets[a].size() != sets[b].size() ? sets[a].size() < sets[b].size() : sets[a] < sets[b];
  });
  apriori::mining::FrequentItemsets result;
  for (std::size_t i : order) {
    if (result.levels.size() < sets[i].size()) {
      result.levels.emplace_back().size = static_cast<int>(sets[i].size());
    }
    result.levels.back().add(sets[i], supports[i]);
  }
  return result;
}

// The closed (no superset with the same support) or maximal (no frequent
// superset) itemsets among a brute-force result, in the same order.
inline apriori::mining::FrequentItemsets condensed(const apriori::mining::FrequentItemsets& all,
                                                   apriori::mining::Target target) {
  std::vector<std::pair<std::vector<int>, std::int64_t>> sets;
  for (const apriori::mining::FrequentLevel& level : all.levels) {
    for (std::size_t i = 0; i < level.count(); ++i) {
      const std::span<const int> items = level.itemset(i);
      sets.emplace_back(std::vector<int>(items.begin(), items.end()), level.supports[i]);
    }
  }
  apriori::mining::FrequentItemsets kept;
  for (const auto& [items, support] : sets) {
    const bool beaten = std::ranges::any_of(sets, [&](const auto& other) {
      return other.first.size() > items.size() && std::ranges::includes(other.first, items) &&
             (target == apriori::mining::Target::maximal || other.second == support);
    });
    if (beaten) continue;
    if (kept.levels.size() < items.size()) {
      kept.levels.resize(items.size());
      for (std::size_t k = 0; k < kept.levels.size(); ++k)
        kept.levels[k].size = static_cast<int>(k + 1);
    }
    kept.levels[items.size() - 1].add(items, support);
  }
  return kept;
}

inline apriori::data::TransactionList randomData(unsigned seed, int transactions, int items,
                                                 double density) {
  std::mt19937 random(seed);
  std::bernoulli_distribution holds(density);
  Rows rows(static_cast<std::size_t>(transactions));
  for (auto& row : rows) {
    for (int i = 0; i < items; ++i) {
      if (holds(random)) row.push_back(i);
    }
  }
  return apriori::data::TransactionList::fromRows(rows, items);
}

inline apriori::check::CheckReport check(
    const apriori::data::TransactionList& data, std::int64_t minSupport,
    const std::vector<apriori::results::ReportedItemset>& reported,
    const apriori::mining::CountSum* sum = nullptr,
    apriori::mining::Target target = apriori::mining::Target::all) {
  return apriori::check::checkItemsets(data, minSupport, reported, sum, 1000, target);
}

// The text of an itemset file read for `data` and checked.
inline apriori::check::CheckReport checkText(
    const apriori::data::TransactionList& data, std::int64_t minSupport, const std::string& text,
    apriori::mining::Target target = apriori::mining::Target::all,
    const apriori::data::ItemLabels* labels = nullptr) {
  apriori::mining::ReportedItemsets reported(labels != nullptr ? labels->size() : data.numItems,
                                             labels);
  const apriori::results::ItemsetFileRead read =
      apriori::results::parseItemsets(text, "r.txt", reported);
  EXPECT_TRUE(read.ok) << read.error;
  apriori::check::CheckOptions options;
  options.target = target;
  options.shownLimit = 1000;
  return apriori::check::checkItemsets(data, minSupport, reported, options);
}

// An itemset file of `result`, items as given, by their labels when given.
inline std::string textOf(const std::vector<apriori::results::ReportedItemset>& result,
                          const apriori::data::ItemLabels* labels = nullptr) {
  std::string text;
  for (const apriori::results::ReportedItemset& r : result) {
    for (int item : r.items) {
      text.append(labels != nullptr ? std::string(labels->label(item)) : std::to_string(item));
      text.append(" ");
    }
    text.append("(").append(std::to_string(r.support)).append(")\n");
  }
  return text;
}

// True when some shown problem contains `text`.
inline bool names(const apriori::check::CheckReport& report, const std::string& text) {
  return std::ranges::any_of(report.shown,
                             [&](const std::string& line) { return line.find(text) != line.npos; });
}

inline std::string shown(const apriori::check::CheckReport& report) {
  return apriori::check::formatCheckReport(report);
}

// Two checkers running at once, each on its share, exchanging every count
// array through a barrier as two MPI processes would; a party that has
// finished drops out, so that calls out of step show as a mismatch, not a hang.
class PairedSum {
 public:
  apriori::mining::CountSum party(int index) {
    return [this, index](std::span<std::int64_t> counts) {
      slots_[index].assign(counts.begin(), counts.end());
      barrier_.arrive_and_wait();
      const std::vector<std::int64_t>& other = slots_[1 - index];
      if (finished_[1 - index] || other.size() != counts.size()) {
        outOfStep_ = true;
      } else {
        for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += other[i];
      }
      ++calls_[index];
      barrier_.arrive_and_wait();
    };
  }
  void finish(int index) {
    finished_[index] = true;
    barrier_.arrive_and_drop();
  }
  bool outOfStep() const { return outOfStep_; }
  int calls(int index) const { return calls_[index]; }

 private:
  std::barrier<> barrier_{2};
  std::array<std::vector<std::int64_t>, 2> slots_;
  std::array<std::atomic<bool>, 2> finished_{};
  std::atomic<bool> outOfStep_{false};
  std::array<int, 2> calls_{};
};

}  // namespace verify_test
