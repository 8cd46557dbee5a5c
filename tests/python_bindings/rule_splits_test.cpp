// splitRules against every split tried by brute force, for each kind of
// measure (confidence prunes, the others try every split), with support
// only, item filters, repeated itemsets, a missing subset, a stop, and
// itemsets too large to split.
#include "rule_splits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "rule_metrics.h"

using namespace apriori::python;

namespace {

using Itemset = std::vector<std::int32_t>;

// Every itemset of a small random table with its support as a fraction.
struct Table {
  std::vector<Itemset> sets;
  std::vector<double> supports;
  double n = 0;
  // Starts with 0, so itemset i lies in items from offsets[i] up to offsets[i + 1], and offsets
  // stays one longer than sets.
  std::vector<std::int64_t> offsets{0};
  std::vector<std::int32_t> items;

  void add(const Itemset& set, double support) {
    sets.push_back(set);
    supports.push_back(support);
    items.insert(items.end(), set.begin(), set.end());
    offsets.push_back(static_cast<std::int64_t>(items.size()));
  }
  SplitRequest request() const {
    SplitRequest r;
    r.offsets = offsets;
    r.items = items;
    r.supports = supports;
    r.transactions = n;
    return r;
  }
};

// Draws each row as a bit mask, a column being set about 45 times in 100, and keeps the itemsets
// found in at least minCount rows. A subset occurs in at least as many rows as its superset, so
// the table holds both sides of each split, which bruteForce needs for its lookups. cols must stay
// below 32, the width of a mask.
Table frequentTable(unsigned seed, int rows, int cols, int minCount) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> rowMasks(static_cast<std::size_t>(rows));
  for (auto& mask : rowMasks)
    for (int c = 0; c < cols; ++c)
      if (random() % 100 < 45) mask |= 1u << c;
  Table table;
  table.n = rows;
  for (std::uint32_t set = 1; set < (1u << cols); ++set) {
    // A row counts when it holds the whole set: for set 0b101 the row 0b111 does and 0b100 does
    // not.
    const int count = static_cast<int>(std::count_if(
        rowMasks.begin(), rowMasks.end(), [&](std::uint32_t m) { return (m & set) == set; }));
    if (count < minCount) continue;
    Itemset items;
    for (int c = 0; c < cols; ++c)
      if ((set >> c) & 1) items.push_back(c);
    table.add(items, count / table.n);
  }
  return table;
}

using Rule = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::uint64_t>;

// The order of the rules does not matter, so they are compared as a set. A set swallows
// duplicates, hence the check of its size.
std::set<Rule> rulesOf(const SplitRules& rules) {
  std::set<Rule> out;
  for (std::size_t i = 0; i < rules.both.size(); ++i)
    out.emplace(rules.both[i], rules.antecedent[i], rules.consequent[i], rules.masks[i]);
  EXPECT_EQ(out.size(), rules.both.size()) << "a rule came twice";
  return out;
}

// Every split X -> Y of every itemset of two items or more, kept when its
// measure reaches the threshold and its sides pass the filters.
std::set<Rule> bruteForce(const Table& t, Metric metric, double threshold, bool supportOnly,
                          const std::vector<std::uint8_t>& xFlags = {},
                          const std::vector<std::uint8_t>& yFlags = {}) {
  std::map<Itemset, std::int64_t> where;
  for (std::size_t i = 0; i < t.sets.size(); ++i) where[t.sets[i]] = static_cast<std::int64_t>(i);
  // No flags means no filter. Otherwise the item id is the index, so the flags need an entry for
  // each id in the table.
  const auto allowed = [](const std::vector<std::uint8_t>& flags, const Itemset& side) {
    return flags.empty() ||
           std::all_of(side.begin(), side.end(), [&](int i) { return flags[i] != 0; });
  };
  std::set<Rule> out;
  for (std::size_t z = 0; z < t.sets.size(); ++z) {
    const Itemset& items = t.sets[z];
    const std::size_t k = items.size();
    if (k < 2) continue;
    // Runs from 1 to 2^k - 2, leaving out the two masks with an empty side; for k = 3 that is 1 to
    // 6.
    for (std::uint64_t mask = 1; mask + 1 < (std::uint64_t{1} << k); ++mask) {
      Itemset x, y;
      // A set bit puts the item into the consequent: items {2, 5, 7} with mask 0b010 give y = {5}
      // and x = {2, 7}. Both sides keep the ascending order, without which the lookups in where
      // would miss.
      for (std::size_t j = 0; j < k; ++j) ((mask >> j) & 1 ? y : x).push_back(items[j]);
      // With support only the subsets may be absent and at() would throw, so the sides are -1. The
      // value below then reads t.supports[z] alone and never indexes with -1.
      const std::int64_t xi = supportOnly ? -1 : where.at(x);
      const std::int64_t yi = supportOnly ? -1 : where.at(y);
      const double value =
          supportOnly ? t.supports[z]
                      : metricValue(metric, t.supports[z], t.supports[xi], t.supports[yi], t.n);
      if (value >= threshold && allowed(xFlags, x) && allowed(yFlags, y))
        out.emplace(static_cast<std::int64_t>(z), xi, yi, mask);
    }
  }
  return out;
}

TEST(SplitRules, EveryMeasureKeepsTheSplitsThatBruteForceKeeps) {
  const Table table = frequentTable(3, 60, 8, 5);
  ASSERT_GT(table.sets.size(), 60u);
  const std::atomic<bool> stop{false};
  // Confidence is never negative, so at 0.0 every split must survive the pruning.
  const std::pair<Metric, double> cases[] = {
      {Metric::confidence, 0.6}, {Metric::confidence, 0.9}, {Metric::confidence, 0.0},
      {Metric::lift, 1.05},      {Metric::leverage, 0.0},   {Metric::conviction, 1.1},
      {Metric::jaccard, 0.3},    {Metric::support, 0.2},    {Metric::zhangsMetric, 0.1},
      {Metric::certainty, 0.05}, {Metric::kulczynski, 0.5}, {Metric::antecedentSupport, 0.5},
  };
  for (const auto& [metric, threshold] : cases) {
    SplitRequest request = table.request();
    request.metric = metric;
    request.threshold = threshold;
    const SplitRules rules = splitRules(request, stop);
    EXPECT_FALSE(rules.stopped);
    EXPECT_TRUE(rules.missing.empty());
    EXPECT_EQ(rulesOf(rules), bruteForce(table, metric, threshold, false))
        << "metric " << static_cast<int>(metric) << ", threshold " << threshold;
  }
}

TEST(SplitRules, SupportOnlyLooksNothingUpAndKeepsEverySplitOfAFrequentEnoughItemset) {
  Table table = frequentTable(4, 50, 6, 5);
  // Subsets may be missing with support only: drop every single item.
  Table sparse;
  sparse.n = table.n;
  for (std::size_t i = 0; i < table.sets.size(); ++i)
    if (table.sets[i].size() > 1) sparse.add(table.sets[i], table.supports[i]);
  SplitRequest request = sparse.request();
  request.supportOnly = true;
  // With 50 rows an itemset in 7 of them has support 0.14 and drops out, while one in 8 has 0.16
  // and keeps all its splits.
  request.threshold = 0.15;
  const SplitRules rules = splitRules(request, std::atomic<bool>{false});
  EXPECT_TRUE(rules.missing.empty());
  EXPECT_EQ(rulesOf(rules), bruteForce(sparse, Metric::support, 0.15, true));
}

TEST(SplitRules, ItemFiltersKeepOnlyRulesWhoseSidesHoldFlaggedItems) {
  const Table table = frequentTable(5, 60, 6, 6);
  // Items 0 and 5 may stand only on the left, 2 and 4 only on the right, 1 and 3 on either side.
  // So {0, 2} can give {0} -> {2} alone, and {0, 5} gives nothing.
  const std::vector<std::uint8_t> xFlags = {1, 1, 0, 1, 0, 1};
  const std::vector<std::uint8_t> yFlags = {0, 1, 1, 1, 1, 0};
  for (const Metric metric : {Metric::confidence, Metric::lift}) {
    SplitRequest request = table.request();
    request.metric = metric;
    request.threshold = 0.5;
    request.antecedentItems = xFlags;
    request.consequentItems = yFlags;
    const SplitRules rules = splitRules(request, std::atomic<bool>{false});
    EXPECT_EQ(rulesOf(rules), bruteForce(table, metric, 0.5, false, xFlags, yFlags));
    // Two empty sets would compare equal too, so the filters must leave some rules.
    EXPECT_FALSE(rules.both.empty());
  }
}

TEST(SplitRules, ARepeatedItemsetCountsOnceWithItsLastSupport) {
  Table table;
  table.n = 10;
  table.add({0}, 0.5);
  table.add({1}, 0.5);
  table.add({0, 1}, 0.1);  // overridden by its repeat below
  table.add({0, 1}, 0.4);
  // Runs with the request's default metric and threshold. The first {0, 1} would give 0.1 / 0.5 =
  // 0.2 instead of 0.8, and its rules would carry index 2.
  const SplitRules rules = splitRules(table.request(), std::atomic<bool>{false});
  // Two rules, both of the last repeat, confidence 0.8: {1} -> {0} (the
  // consequent is item 0, mask bit 0) and {0} -> {1}.
  EXPECT_EQ(rulesOf(rules), (std::set<Rule>{{3, 1, 0, 1}, {3, 0, 1, 2}}));
}

TEST(SplitRules, AMissingSubsetIsNamed) {
  Table table;
  table.n = 10;
  table.add({0}, 0.5);
  table.add({0, 1}, 0.4);  // {1} is missing
  SplitRequest request = table.request();
  request.threshold = 0.1;
  // Splitting {0, 1} needs the support of {1}; the absent subset comes back as its item ids in the
  // result, not as an exception.
  const SplitRules rules = splitRules(request, std::atomic<bool>{false});
  EXPECT_EQ(rules.missing, (std::vector<std::int32_t>{1}));
}

TEST(SplitRules, AStopBeforeTheStartGivesNoRules) {
  const Table table = frequentTable(6, 40, 6, 4);
  // Set before the call, so the outcome depends on no timing and no second thread.
  const std::atomic<bool> stop{true};
  const SplitRules rules = splitRules(table.request(), stop);
  EXPECT_TRUE(rules.stopped);
  EXPECT_TRUE(rules.both.empty());
}

TEST(SplitRules, ItemsetsTooLargeToSplitAreRefused) {
  // 63 items with a measure that tries every split; 65 with confidence.
  for (const auto& [size, metric] :
       {std::pair{63, Metric::lift}, std::pair{65, Metric::confidence}}) {
    // The table holds none of the subsets, so the size must be refused before a lookup can report
    // one missing. Trying 63 items would mean 2^63 - 2 splits, and a 64-bit mask has no bit for a
    // 65th item.
    Table table;
    table.n = 4;
    Itemset big(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) big[static_cast<std::size_t>(i)] = i;
    table.add(big, 0.5);
    SplitRequest request = table.request();
    request.metric = metric;
    EXPECT_THROW(splitRules(request, std::atomic<bool>{false}), std::length_error) << size;
  }
}

}  // namespace
