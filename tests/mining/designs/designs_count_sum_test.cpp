// Tests of the CountSum of the designs that mine a share of the rows: two
// parties, each on its own std::thread with its own half of the rows, add
// their counts through a real exchange and must both find exactly what one
// run on all rows finds. The exchange never blocks for long: a party that
// waits in vain records a failure instead of hanging the test.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "mining/designs/design.h"
#include "tests/mining/designs/design_test_support.h"

using namespace apriori::data;
using namespace apriori::mining;

namespace {

using namespace design_test;

// Two parties adding count arrays: call r of one party is added to call r of
// the other. Every deposit is kept, so a slow party never reads a reused array.
class TwoPartyExchange {
 public:
  CountSum party(int p) {
    return [this, p](std::span<std::int64_t> counts) { add(p, counts); };
  }
  // A party waited in vain or the arrays of one call differed in length.
  bool failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
  }
  std::size_t calls(int p) const {
    std::lock_guard lock(mutex_);
    return deposits_[p].size();
  }

 private:
  void add(int p, std::span<std::int64_t> counts) {
    std::unique_lock lock(mutex_);
    const std::size_t round = deposits_[p].size();
    deposits_[p].emplace_back(counts.begin(), counts.end());
    changed_.notify_all();
    const int other = 1 - p;
    if (!changed_.wait_for(lock, std::chrono::seconds(20),
                           [&] { return deposits_[other].size() > round || failed_; }) ||
        failed_) {
      failed_ = true;
      changed_.notify_all();
      return;
    }
    const std::vector<std::int64_t>& theirs = deposits_[other][round];
    if (theirs.size() != counts.size()) {
      failed_ = true;
      return;
    }
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += theirs[i];
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::int64_t>> deposits_[2];
  bool failed_ = false;
};

struct PartyResult {
  std::optional<FrequentItemsets> result;
  std::string error;
};

// Mines `halves[p]` on thread p with the exchange's CountSum; both with the
// same numItems, as processes that read parts of one file do.
std::vector<PartyResult> mineInTwoParties(const Design& design, const Rows (&halves)[2],
                                          int numItems, std::int64_t minSupport, int threads,
                                          TwoPartyExchange& exchange) {
  std::vector<PartyResult> results(2);
  std::vector<std::thread> parties;
  for (int p = 0; p < 2; ++p) {
    parties.emplace_back([&, p] {
      try {
        const TransactionList list = TransactionList::fromRows(halves[p], numItems);
        const CountSum sum = exchange.party(p);
        results[static_cast<std::size_t>(p)].result = mine(design, list, minSupport, threads, &sum);
      } catch (const std::exception& error) {
        results[static_cast<std::size_t>(p)].error = error.what();
      }
    });
  }
  for (std::thread& party : parties) party.join();
  return results;
}

struct Split {
  const char* name;
  Rows rows;
  int numItems;
  std::vector<std::int64_t> supports;
};

std::vector<Split> splits() {
  std::vector<Split> out{
      {"each half alone is below the support", {{0, 1}, {0, 1}}, 2, {1, 2, 3}},
      {"a single itemset on the top level", {{0, 1, 2}, {0, 1, 2}, {3}}, 4, {1, 2}},
      {"one half holds no rows", {{0, 1, 2}}, 5, {1}},
      {"the high items only in the second half", {{0, 1}, {0}, {3, 4}, {3, 4}}, 6, {1, 2}},
  };
  std::mt19937 rng(4242);
  for (double density : {0.15, 0.5, 0.8}) {
    std::bernoulli_distribution present(density);
    Rows rows(37);
    for (std::vector<int>& row : rows) {
      for (int item = 0; item < 9; ++item) {
        if (present(rng)) row.push_back(item);
      }
    }
    out.push_back({"random rows", rows, 9, {1, 3, 8, 15}});
  }
  return out;
}

class CountSumHalves : public testing::TestWithParam<DesignRun> {};

TEST_P(CountSumHalves, TwoPartiesEachFindWhatOneRunOnAllRowsFinds) {
  for (const Split& split : splits()) {
    // The first half, and every other row, as two ways of sharing the rows.
    Rows front[2], alternate[2];
    for (std::size_t r = 0; r < split.rows.size(); ++r) {
      front[r < (split.rows.size() + 1) / 2 ? 0 : 1].push_back(split.rows[r]);
      alternate[r % 2].push_back(split.rows[r]);
    }
    for (const Rows(*halves)[2] : {&front, &alternate}) {
      for (std::int64_t support : split.supports) {
        SCOPED_TRACE(std::string(split.name) +
                     (halves == &front ? ", halves" : ", alternate rows") + ", minSupport " +
                     std::to_string(support));
        TwoPartyExchange exchange;
        const std::vector<PartyResult> parties = mineInTwoParties(
            GetParam().design(), *halves, split.numItems, support, GetParam().threads, exchange);
        ASSERT_EQ(parties[0].error, "");
        ASSERT_EQ(parties[1].error, "");
        ASSERT_FALSE(exchange.failed()) << "the parties did not sum the same arrays in step";
        EXPECT_EQ(exchange.calls(0), exchange.calls(1));
        EXPECT_GE(exchange.calls(0), 1u);
        const FrequentItemsets expected = bruteForce(split.rows, support);
        for (const PartyResult& party : parties) {
          ASSERT_TRUE(party.result);
          EXPECT_EQ(*party.result, expected) << "got:\n"
                                             << show(*party.result) << "expected:\n"
                                             << show(expected);
        }
      }
    }
  }
}

// A sum that doubles every count stands for a second process with the same
// rows: the result is that of the rows written twice.
TEST_P(CountSumHalves, DoublingSumIsTheRowsTwice) {
  const Rows rows{{0, 1, 2}, {0, 1}, {1, 2}, {0, 2, 3}, {3}};
  Rows twice = rows;
  twice.insert(twice.end(), rows.begin(), rows.end());
  const CountSum doubling = [](std::span<std::int64_t> counts) {
    for (std::int64_t& count : counts) count *= 2;
  };
  const TransactionList list = TransactionList::fromRows(rows, 4);
  for (std::int64_t support : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE("minSupport " + std::to_string(support));
    const FrequentItemsets result =
        mine(GetParam().design(), list, support, GetParam().threads, &doubling);
    EXPECT_EQ(result, bruteForce(twice, support)) << show(result);
  }
}

// Closed and maximal itemsets are decided on summed counts: each party
// alone would find others.
TEST_P(CountSumHalves, TwoPartiesFindTheClosedAndMaximalItemsetsOfAllRows) {
  if (!GetParam().design().targets) GTEST_SKIP() << GetParam().name << " delivers every itemset";
  for (const Split& split : splits()) {
    Rows halves[2];
    for (std::size_t r = 0; r < split.rows.size(); ++r) halves[r % 2].push_back(split.rows[r]);
    for (std::int64_t support : split.supports) {
      for (Target target : {Target::closed, Target::maximal}) {
        MineParams params;
        params.minSupport = support;
        params.threads = GetParam().threads;
        params.target = target;
        params.maxSize = support == 1 ? 3 : 0;
        SCOPED_TRACE(std::string(split.name) + ", minSupport " + std::to_string(support) +
                     ", target " + std::to_string(static_cast<int>(target)));
        TwoPartyExchange exchange;
        FrequentItemsets results[2];
        std::thread parties[2];
        for (int p = 0; p < 2; ++p) {
          parties[p] = std::thread([&, p] {
            const CountSum sum = exchange.party(p);
            MineParams mine = params;
            mine.sum = &sum;
            results[p] = mineToResult(GetParam().design(),
                                      TransactionList::fromRows(halves[p], split.numItems), mine);
          });
        }
        for (std::thread& party : parties) party.join();
        ASSERT_FALSE(exchange.failed());
        const FrequentItemsets expected = expectedFor(split.rows, params);
        EXPECT_EQ(results[0], expected) << show(results[0]) << "expected:\n" << show(expected);
        EXPECT_EQ(results[1], expected) << show(results[1]);
      }
    }
  }
}

// One party is asked to stop while it delivers level 1: both leave the level
// loop after the same sum (no party waits for the other's next one) and
// deliver nothing beyond level 1.
TEST_P(CountSumHalves, AStopInOnePartyStopsBothAtTheSameSum) {
  std::mt19937 rng(99);
  Rows rows(60);
  std::bernoulli_distribution present(0.6);
  for (std::vector<int>& row : rows) {
    for (int item = 0; item < 12; ++item) {
      if (present(rng)) row.push_back(item);
    }
  }
  Rows halves[2];
  for (std::size_t r = 0; r < rows.size(); ++r) halves[r % 2].push_back(rows[r]);
  const FrequentItemsets all = bruteForce(rows, 6);
  ASSERT_GE(all.levels.size(), 4u);
  TwoPartyExchange exchange;
  StoppingReceiver stopping(1), going(0);
  ItemsetReceiver* receivers[2] = {&stopping, &going};
  std::thread parties[2];
  for (int p = 0; p < 2; ++p) {
    parties[p] = std::thread([&, p] {
      const CountSum sum = exchange.party(p);
      MineParams params;
      params.minSupport = 6;
      params.threads = GetParam().threads;
      params.sum = &sum;
      try {
        GetParam()
            .design()
            .prepare(TransactionList::fromRows(halves[p], 12), params.threads)
            ->mine(params, *receivers[p]);
      } catch (const std::exception& error) {
        ADD_FAILURE() << "party " << p << ": " << error.what();
      }
    });
  }
  for (std::thread& party : parties) party.join();
  ASSERT_FALSE(exchange.failed()) << "a party waited for a sum the other never made";
  EXPECT_EQ(exchange.calls(0), exchange.calls(1));
  EXPECT_TRUE(stopping.allClosed());
  EXPECT_TRUE(going.allClosed());
  for (const StoppingReceiver* receiver : {&stopping, &going}) {
    const auto received = receiver->received();
    EXPECT_EQ(received.size(), all.levels[0].count());
    for (const auto& [items, support] : received) EXPECT_EQ(items.size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Designs, CountSumHalves, testing::ValuesIn(allRuns(true)), runName);

// Count distribution sums one array per counted level; the first holds every
// item of the shared numItems, also those this process never sees.
TEST(CountDistributionSum, OneCallPerLevelTheFirstOverEveryItem) {
  const TransactionList list = TransactionList::fromRows({{0, 1, 2}, {0, 1, 2}, {0, 1}, {2}}, 10);
  std::vector<std::size_t> sizes;
  const CountSum recording = [&](std::span<std::int64_t> counts) {
    sizes.push_back(counts.size());
  };
  for (int threads : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    sizes.clear();
    const Design& design = *findDesign("count-distribution");
    const FrequentItemsets result = mine(design, list, 2, threads, &recording);
    EXPECT_EQ(result, mine(design, list, 2, threads));
    // Level 1 over 10 items, 3 pairs, 1 triple; no level 4 candidate.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{10, 3, 1}));
  }
}

}  // namespace
