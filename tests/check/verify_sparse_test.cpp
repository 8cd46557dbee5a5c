// Tests of the checker on sparse data, where most pairs of frequent items
// never meet in a row: the pair count (triangle or lists, in passes of any
// size, in one process or summed over two) against a brute-force count of
// the pairs in the rows, and whole checks against every itemset counted by
// brute force from the rows' subsets, with planted faults that must FAIL.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <thread>
#include <unordered_map>

#include "check/verify_counts.h"
#include "tests/check/verify_test_support.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;
using namespace apriori::check;

namespace {

using namespace verify_test;

struct Shape {
  const char* name;
  int transactions;
  int items;
  int minLength, maxLength;  // items drawn per row
  double zipf;               // 0: uniform; else item i drawn with weight 1 / (i + 1)^zipf
  int patterns;              // planted itemsets of 2 or 3 items, each in a row with chance 0.3
};

const Shape kShapes[] = {
    {"SparseUniform", 3000, 5000, 2, 7, 0.0, 30},
    {"SparseZipf", 3000, 3000, 2, 8, 1.0, 20},
    {"Dense", 300, 25, 8, 14, 0.0, 0},
};

TransactionList generate(const Shape& shape, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<double> weights(static_cast<std::size_t>(shape.items));
  for (std::size_t i = 0; i < weights.size(); ++i) {
    weights[i] = shape.zipf == 0 ? 1.0 : 1.0 / std::pow(static_cast<double>(i + 1), shape.zipf);
  }
  std::discrete_distribution<int> item(weights.begin(), weights.end());
  std::uniform_int_distribution<int> length(shape.minLength, shape.maxLength);
  std::vector<std::vector<int>> patterns(static_cast<std::size_t>(shape.patterns));
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    for (std::size_t i = 0; i < 2 + p % 2; ++i) patterns[p].push_back(item(random));
  }
  std::bernoulli_distribution planted(0.3);
  Rows rows(static_cast<std::size_t>(shape.transactions));
  for (auto& row : rows) {
    for (int n = length(random); n > 0; --n) row.push_back(item(random));
    if (!patterns.empty() && planted(random)) {
      const auto& pattern = patterns[random() % patterns.size()];
      row.insert(row.end(), pattern.begin(), pattern.end());
    }
    std::ranges::sort(row);
    row.erase(std::unique(row.begin(), row.end()), row.end());
  }
  return TransactionList::fromRows(rows, shape.items);
}

// Rows [begin, end) of `data`, over the same items.
TransactionList share(const TransactionList& data, int begin, int end) {
  Rows rows;
  for (int t = begin; t < end; ++t) {
    const std::span<const int> row = data.transaction(t);
    rows.emplace_back(row.begin(), row.end());
  }
  return TransactionList::fromRows(rows, data.numItems);
}

struct VectorHash {
  std::size_t operator()(const std::vector<int>& items) const {
    std::size_t hash = items.size();
    for (int item : items) hash = hash * 1000003u ^ static_cast<std::size_t>(item);
    return hash;
  }
};

// Every itemset of every row's subsets with its count: the frequent itemsets
// of sparse data by brute force (rows are short).
std::unordered_map<std::vector<int>, std::int64_t, VectorHash> subsetCounts(
    const TransactionList& data) {
  std::unordered_map<std::vector<int>, std::int64_t, VectorHash> counts;
  std::vector<int> subset;
  for (int t = 0; t < data.numTransactions(); ++t) {
    const std::span<const int> row = data.transaction(t);
    EXPECT_LT(row.size(), 16u);
    for (std::uint32_t mask = 1; mask < (1u << row.size()); ++mask) {
      subset.clear();
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (mask & (1u << i)) subset.push_back(row[i]);
      }
      ++counts[subset];
    }
  }
  return counts;
}

std::vector<ReportedItemset> frequentOf(
    const std::unordered_map<std::vector<int>, std::int64_t, VectorHash>& counts,
    std::int64_t minSupport) {
  std::vector<ReportedItemset> frequent;
  for (const auto& [items, count] : counts) {
    if (count >= minSupport) frequent.push_back({items, count, 0});
  }
  std::ranges::sort(frequent, [](const ReportedItemset& a, const ReportedItemset& b) {
    return a.items.size() != b.items.size() ? a.items.size() < b.items.size() : a.items < b.items;
  });
  return frequent;
}

TEST(VerifySparse, PairCountsMatchTheRowsInAnyPassSizeInOneProcessOrSummedOverTwo) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const TransactionList data = generate(shape, 5);
    const std::int64_t minSupport = shape.transactions > 1000 ? 2 : 40;
    std::map<std::pair<int, int>, std::int64_t> pairs;
    std::vector<std::int64_t> itemCounts(static_cast<std::size_t>(data.numItems), 0);
    for (int t = 0; t < data.numTransactions(); ++t) {
      const std::span<const int> row = data.transaction(t);
      for (std::size_t i = 0; i < row.size(); ++i) {
        ++itemCounts[static_cast<std::size_t>(row[i])];
        for (std::size_t j = i + 1; j < row.size(); ++j) ++pairs[{row[i], row[j]}];
      }
    }
    std::vector<int> singles;
    for (int item = 0; item < data.numItems; ++item) {
      if (itemCounts[static_cast<std::size_t>(item)] >= minSupport) singles.push_back(item);
    }
    std::vector<VerifyCounter::PairCount> expected;
    for (const auto& [pair, count] : pairs) {
      if (count >= minSupport && itemCounts[static_cast<std::size_t>(pair.first)] >= minSupport &&
          itemCounts[static_cast<std::size_t>(pair.second)] >= minSupport) {
        expected.push_back({pair.first, pair.second, count});
      }
    }
    ASSERT_GT(expected.size(), 10u);
    const auto same = [](const std::vector<VerifyCounter::PairCount>& a,
                         const std::vector<VerifyCounter::PairCount>& b) {
      return std::ranges::equal(a, b, [](const auto& x, const auto& y) {
        return x.first == y.first && x.second == y.second && x.count == y.count;
      });
    };
    for (std::size_t budget : {std::size_t{1}, std::size_t{7}, std::size_t{300}, std::size_t{20000},
                               VerifyCounter::kPairCounters}) {
      SCOPED_TRACE("budget " + std::to_string(budget));
      const VerifyCounter alone(data, nullptr);
      EXPECT_TRUE(same(alone.frequentPairs(singles, minSupport, budget), expected));
      // Two processes, each with half of the rows: every pass a triangle.
      if (budget < 300 && shape.items > 1000) continue;  // thousands of passes: slow, same paths
      const int half = data.numTransactions() / 2;
      const TransactionList first = share(data, 0, half);
      const TransactionList second = share(data, half, data.numTransactions());
      PairedSum sum;
      const CountSum sums[2] = {sum.party(0), sum.party(1)};
      std::vector<VerifyCounter::PairCount> got[2];
      std::thread other([&] {
        got[1] = VerifyCounter(second, &sums[1]).frequentPairs(singles, minSupport, budget);
        sum.finish(1);
      });
      got[0] = VerifyCounter(first, &sums[0]).frequentPairs(singles, minSupport, budget);
      sum.finish(0);
      other.join();
      EXPECT_FALSE(sum.outOfStep());
      EXPECT_TRUE(same(got[0], expected));
      EXPECT_TRUE(same(got[1], expected));
    }
  }
}

TEST(VerifySparse, ChecksAgainstABruteForceCountAndFailsEveryPlantedFault) {
  for (const Shape& shape : kShapes) {
    if (shape.items < 1000) continue;
    SCOPED_TRACE(shape.name);
    const TransactionList data = generate(shape, 9);
    const auto counts = subsetCounts(data);
    for (const std::int64_t minSupport : {2, 3}) {
      SCOPED_TRACE("minimum " + std::to_string(minSupport));
      const std::vector<ReportedItemset> correct = frequentOf(counts, minSupport);
      CheckReport report = check(data, minSupport, correct);
      ASSERT_TRUE(report.pass) << shown(report);
      EXPECT_NE(report.summary.find(std::to_string(correct.size()) + " itemsets"),
                std::string::npos)
          << report.summary;
      // A frequent pair planted missing, one of each size up to the largest,
      // none of which has a reported superset; and one with a superset.
      std::map<std::size_t, std::size_t> leafOfSize;
      for (std::size_t i = 0; i < correct.size(); ++i) {
        const bool covered = std::ranges::any_of(correct, [&](const ReportedItemset& other) {
          return other.items.size() > correct[i].items.size() &&
                 std::ranges::includes(other.items, correct[i].items);
        });
        if (!covered) leafOfSize.emplace(correct[i].items.size(), i);
      }
      ASSERT_TRUE(leafOfSize.contains(2)) << "no frequent pair on its own";
      ASSERT_TRUE(leafOfSize.contains(3)) << "no frequent triple: the patterns did not show";
      for (const auto& [size, at] : leafOfSize) {
        std::vector<ReportedItemset> reported = correct;
        reported.erase(reported.begin() + static_cast<std::ptrdiff_t>(at));
        report = check(data, minSupport, reported);
        EXPECT_FALSE(report.pass) << size;
        EXPECT_TRUE(names(report, "missing: " + showItemset(correct[at].items)))
            << size << ": " << shown(report);
      }
      // A support one off, and a pair that occurs but is infrequent.
      std::vector<ReportedItemset> reported = correct;
      reported[leafOfSize[2]].support += 1;
      report = check(data, minSupport, reported);
      EXPECT_FALSE(report.pass);
      EXPECT_TRUE(names(report, "wrong support: " + showItemset(correct[leafOfSize[2]].items)))
          << shown(report);
      const auto rare = std::ranges::find_if(counts, [&](const auto& entry) {
        return entry.first.size() == 2 && entry.second < minSupport &&
               std::ranges::all_of(entry.first, [&](int item) {
                 return counts.at(std::vector<int>{item}) >= minSupport;
               });
      });
      ASSERT_NE(rare, counts.end());
      reported = correct;
      reported.push_back({rare->first, rare->second, 0});
      report = check(data, minSupport, reported);
      EXPECT_FALSE(report.pass);
      EXPECT_TRUE(names(report, "infrequent: " + showItemset(rare->first))) << shown(report);
      // Every frequent itemset of the rows at once found missing when only the singles are there.
      reported.clear();
      for (const ReportedItemset& r : correct) {
        if (r.items.size() == 1) reported.push_back(r);
      }
      report = check(data, minSupport, reported);
      const auto pairsMissing = static_cast<std::int64_t>(std::ranges::count_if(
          correct, [](const ReportedItemset& r) { return r.items.size() == 2; }));
      EXPECT_EQ(report.problems, pairsMissing) << shown(report);
    }
  }
}

// The closed (no superset one item larger with the same support) or maximal
// (no frequent superset one item larger) itemsets among `frequent`.
std::vector<ReportedItemset> condensedOf(const std::vector<ReportedItemset>& frequent,
                                         Target target) {
  std::unordered_map<std::vector<int>, std::int64_t, VectorHash> support;
  for (const ReportedItemset& r : frequent) support[r.items] = r.support;
  std::unordered_map<std::vector<int>, bool, VectorHash> beaten;
  std::vector<int> smaller;
  for (const ReportedItemset& r : frequent) {
    for (std::size_t drop = 0; drop < r.items.size(); ++drop) {
      smaller = r.items;
      smaller.erase(smaller.begin() + static_cast<std::ptrdiff_t>(drop));
      if (smaller.empty()) continue;
      if (target == Target::maximal || support.at(smaller) == r.support) beaten[smaller] = true;
    }
  }
  std::vector<ReportedItemset> kept;
  for (const ReportedItemset& r : frequent) {
    if (!beaten.contains(r.items)) kept.push_back(r);
  }
  return kept;
}

// The closed and maximal checks on the same sparse data, whose subjects and
// extensions are counted from the rows: a correct result passes, one taken
// out is found missing, one that does not belong is named.
TEST(VerifySparse, ClosedAndMaximalAgainstTheBruteForceCount) {
  for (const Shape& shape : kShapes) {
    if (shape.items < 1000) continue;
    SCOPED_TRACE(shape.name);
    const TransactionList data = generate(shape, 13);
    const std::vector<ReportedItemset> frequent = frequentOf(subsetCounts(data), 2);
    for (const Target target : {Target::closed, Target::maximal}) {
      const char* kind = target == Target::closed ? "closed" : "maximal";
      SCOPED_TRACE(kind);
      const std::vector<ReportedItemset> correct = condensedOf(frequent, target);
      CheckReport report = check(data, 2, correct, nullptr, target);
      ASSERT_TRUE(report.pass) << shown(report);
      // One of each size taken out, and every single item taken out at once.
      std::map<std::size_t, std::size_t> ofSize;
      for (std::size_t i = 0; i < correct.size(); ++i) ofSize.emplace(correct[i].items.size(), i);
      ASSERT_GE(ofSize.size(), 3u);
      for (const auto& [size, at] : ofSize) {
        std::vector<ReportedItemset> reported = correct;
        reported.erase(reported.begin() + static_cast<std::ptrdiff_t>(at));
        report = check(data, 2, reported, nullptr, target);
        EXPECT_TRUE(
            names(report, std::string("missing: ") + kind + " " + showItemset(correct[at].items)))
            << size << ": " << shown(report);
      }
      std::vector<ReportedItemset> noSingles;
      for (const ReportedItemset& r : correct) {
        if (r.items.size() > 1) noSingles.push_back(r);
      }
      report = check(data, 2, noSingles, nullptr, target);
      EXPECT_EQ(report.problems, static_cast<std::int64_t>(correct.size() - noSingles.size()))
          << shown(report);
      // A frequent itemset that is not closed (maximal), with its true support.
      std::unordered_map<std::vector<int>, bool, VectorHash> kept;
      for (const ReportedItemset& r : correct) kept[r.items] = true;
      const auto outside = std::ranges::find_if(
          frequent, [&](const ReportedItemset& r) { return !kept.contains(r.items); });
      ASSERT_NE(outside, frequent.end());
      std::vector<ReportedItemset> extra = correct;
      extra.push_back(*outside);
      const std::vector<int> single = outside->items;
      report = check(data, 2, extra, nullptr, target);
      EXPECT_TRUE(names(report, std::string("not ") + kind + ": " + showItemset(single)))
          << shown(report);
    }
  }
}

}  // namespace
