// Helpers shared by the eclat tests: the forms of sets a test runs, the
// options that hand work out at every node, seeded data of every kind, and
// the oracle filtered to closed, maximal or sized itemsets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mining/collect.h"
#include "mining/designs/eclat/eclat.h"
#include "tests/mining/designs/design_test_support.h"

namespace eclat_test {

using namespace design_test;

inline constexpr apriori::mining::EclatForm kForms[] = {
    apriori::mining::EclatForm::automatic, apriori::mining::EclatForm::bitsets,
    apriori::mining::EclatForm::tidLists, apriori::mining::EclatForm::diffsets};

// The forms of sets a test runs: each forced, and the automatic rule with
// ids weighed so that it takes every change of form below the root.
struct SetConfig {
  const char* name;
  apriori::mining::EclatForm form;
  apriori::mining::EclatForm root;
  std::uint32_t idCost;
  bool rootPairs = true;
  bool buckets = true;
};

inline constexpr SetConfig kConfigs[] = {
    {"automatic", apriori::mining::EclatForm::automatic, apriori::mining::EclatForm::automatic,
     apriori::mining::kIdCost},
    {"bitsets", apriori::mining::EclatForm::bitsets, apriori::mining::EclatForm::automatic,
     apriori::mining::kIdCost},
    {"tid lists", apriori::mining::EclatForm::tidLists, apriori::mining::EclatForm::automatic,
     apriori::mining::kIdCost},
    {"diffsets", apriori::mining::EclatForm::diffsets, apriori::mining::EclatForm::automatic,
     apriori::mining::kIdCost},
    {"lists below bitsets (ids free)", apriori::mining::EclatForm::automatic,
     apriori::mining::EclatForm::bitsets, 0},
    {"diffsets below bitsets (ids as cheap as a word)", apriori::mining::EclatForm::automatic,
     apriori::mining::EclatForm::bitsets, 1},
    {"bitsets below tid lists", apriori::mining::EclatForm::automatic,
     apriori::mining::EclatForm::tidLists, apriori::mining::kIdCost},
    {"tid lists, the root's pairs not counted first", apriori::mining::EclatForm::tidLists,
     apriori::mining::EclatForm::automatic, apriori::mining::kIdCost, false},
    {"tid lists filled from what the scans met, not from buckets",
     apriori::mining::EclatForm::automatic, apriori::mining::EclatForm::tidLists,
     apriori::mining::kIdCost, false, false},
};

// Work handed out at every node, idle threads or not, every thread there
// from the first node: the most parts and handouts the data allows.
inline apriori::mining::EclatOptions splitEverything(const SetConfig& config = kConfigs[0]) {
  apriori::mining::EclatOptions options;
  options.form = config.form;
  options.root = config.root;
  options.idCost = config.idCost;
  options.rootPairs = config.rootPairs;
  options.buckets = config.buckets;
  options.tasks.eager = true;
  options.tasks.gather = true;
  return options;
}

inline apriori::mining::MineParams paramsOf(
    std::int64_t minSupport, int threads,
    apriori::mining::Target target = apriori::mining::Target::all, int minSize = 1,
    int maxSize = 0) {
  apriori::mining::MineParams params;
  params.minSupport = minSupport;
  params.threads = threads;
  params.target = target;
  params.minSize = minSize;
  params.maxSize = maxSize;
  return params;
}

inline apriori::mining::FrequentItemsets mineWith(const apriori::mining::EclatData& data,
                                                  const apriori::mining::MineParams& params,
                                                  const apriori::mining::EclatOptions& options,
                                                  apriori::mining::EclatTrace* trace = nullptr) {
  apriori::mining::CollectingReceiver receiver;
  data.mine(params, receiver, options, trace);
  EXPECT_TRUE(receiver.allClosed());
  return receiver.result();
}

// The oracle's itemsets kept by `keep(items, support, level)`, levels as the
// result of a design gives them (empty levels dropped from the end only).
template <class Keep>
inline apriori::mining::FrequentItemsets filtered(const apriori::mining::FrequentItemsets& all,
                                                  Keep keep) {
  apriori::mining::FrequentItemsets result;
  for (std::size_t k = 0; k < all.levels.size(); ++k) {
    apriori::mining::FrequentLevel level;
    level.size = static_cast<int>(k + 1);
    for (std::size_t i = 0; i < all.levels[k].count(); ++i) {
      if (keep(all.levels[k].itemset(i), all.levels[k].supports[i], k)) {
        level.add(all.levels[k].itemset(i), all.levels[k].supports[i]);
      }
    }
    result.levels.push_back(std::move(level));
  }
  while (!result.levels.empty() && result.levels.back().count() == 0) result.levels.pop_back();
  return result;
}

// Closed: no superset of the same support; maximal: no frequent superset.
// Looking one item larger suffices for both (supports fall monotonically).
inline apriori::mining::FrequentItemsets targetOf(const apriori::mining::FrequentItemsets& all,
                                                  apriori::mining::Target target) {
  if (target == apriori::mining::Target::all) return all;
  std::set<std::vector<int>> notIt;
  for (std::size_t k = 1; k < all.levels.size(); ++k) {
    std::map<std::vector<int>, std::int64_t> smaller;
    for (std::size_t i = 0; i < all.levels[k - 1].count(); ++i) {
      const auto items = all.levels[k - 1].itemset(i);
      smaller[{items.begin(), items.end()}] = all.levels[k - 1].supports[i];
    }
    for (std::size_t i = 0; i < all.levels[k].count(); ++i) {
      const auto items = all.levels[k].itemset(i);
      for (std::size_t drop = 0; drop < items.size(); ++drop) {
        std::vector<int> subset;
        for (std::size_t j = 0; j < items.size(); ++j)
          if (j != drop) subset.push_back(items[j]);
        if (target == apriori::mining::Target::maximal ||
            smaller.at(subset) == all.levels[k].supports[i])
          notIt.insert(subset);
      }
    }
  }
  return filtered(all, [&](std::span<const int> items, std::int64_t, std::size_t) {
    return notIt.count({items.begin(), items.end()}) == 0;
  });
}

inline apriori::mining::FrequentItemsets sizesOf(const apriori::mining::FrequentItemsets& all,
                                                 int minSize, int maxSize) {
  return filtered(all, [&](std::span<const int>, std::int64_t, std::size_t k) {
    const int size = static_cast<int>(k + 1);
    return size >= minSize && (maxSize == 0 || size <= maxSize);
  });
}

// Rows of up to `maxRow` items drawn from [0, numItems), item i kept with
// probability falling from `dense` to `sparse`, and `repeats` copies of a few
// long rows so that perfect extensions are everywhere.
inline Rows randomRows(std::mt19937& rng, int numRows, int numItems, std::size_t maxRow,
                       double dense, double sparse) {
  Rows rows(static_cast<std::size_t>(numRows));
  for (std::vector<int>& row : rows) {
    for (int item = 0; item < numItems && row.size() < maxRow; ++item) {
      const double p = dense + (sparse - dense) * item / std::max(1, numItems - 1);
      if (std::bernoulli_distribution(p)(rng)) row.push_back(item);
    }
    std::shuffle(row.begin(), row.end(), rng);
  }
  return rows;
}

struct DataCase {
  const char* name;
  Rows rows;
  int numItems;
  std::vector<std::int64_t> supports;
};

inline std::vector<DataCase> dataCases() {
  std::vector<DataCase> cases;
  std::mt19937 rng(20240611u);
  // Dense, bitsets of three words, deep diffsets.
  cases.push_back({"dense 12 items x 140 rows",
                   randomRows(rng, 140, 12, 12, 0.9, 0.4),
                   12,
                   {1, 20, 45, 70, 110}});
  // Items numbered above 64 and 128 among many infrequent ones.
  {
    Rows rows = randomRows(rng, 150, 200, 5, 0.05, 0.02);
    for (std::size_t r = 0; r < rows.size(); r += 2) rows[r].insert(rows[r].end(), {70, 130, 199});
    for (std::size_t r = 0; r < rows.size(); r += 3) rows[r].insert(rows[r].end(), {64, 128, 5});
    cases.push_back({"wide 200 items x 150 rows", rows, 200, {2, 5, 12, 40}});
  }
  // Duplicate rows: a few patterns of up to 11 items repeated, so that most
  // itemsets come from perfect extensions.
  {
    Rows rows;
    const Rows patterns{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                        {1, 2, 3, 4, 5, 6, 7, 90, 91},
                        {1, 2, 3, 40, 41, 42, 90, 91, 150, 151},
                        {2, 3, 4, 5, 150, 151, 152}};
    for (int r = 0; r < 160; ++r) rows.push_back(patterns[static_cast<std::size_t>(r % 7 % 4)]);
    rows.push_back({1});
    cases.push_back({"duplicate rows", rows, 153, {1, 23, 46, 70, 115, 161}});
  }
  // Every row the same: everything is a perfect extension of the root.
  cases.push_back(
      {"identical rows", Rows(131, std::vector<int>{3, 65, 66, 129, 130}), 131, {1, 131, 132}});
  return cases;
}

}  // namespace eclat_test
