// Eclat on data that the reductions of sparse data work on: transactions
// identical once the infrequent items are gone, items dropped, supports right
// at the boundary; large sparse data above every bound for threads; scans
// past the record of hits. The oracle's itemsets (or an independent
// design's), in the same order on 1 to 4 threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mining/designs/design.h"
#include "mining/designs/eclat/eclat.h"
#include "mining/designs/eclat/layout.h"
#include "tests/mining/designs/eclat/eclat_layout_support.h"
#include "tests/mining/designs/eclat/eclat_test_support.h"

using namespace apriori::data;
using namespace apriori::mining;

namespace {

using namespace eclat_test;
using namespace eclat_layout_test;

// The itemsets in the order they were delivered, parts in their order.
class Sequence : public ItemsetReceiver {
 public:
  struct Bin final : Part {
    std::vector<std::pair<std::vector<int>, std::int64_t>> got;
    void add(std::span<const int> items, std::int64_t support) override {
      got.emplace_back(std::vector<int>(items.begin(), items.end()), support);
    }
  };
  Part& first() override { return bins_.front(); }
  std::vector<Part*> split(Part& at, std::size_t n) override {
    const std::lock_guard lock(mutex_);
    auto it = bins_.begin();
    while (&*it != &at) ++it;
    ++it;
    std::vector<Part*> made;
    for (std::size_t i = 0; i < n; ++i) {
      it = bins_.emplace(it);
      made.push_back(&*it++);
    }
    return made;
  }
  void close(Part&) override {}
  std::vector<std::pair<std::vector<int>, std::int64_t>> all() const {
    std::vector<std::pair<std::vector<int>, std::int64_t>> out;
    for (const Bin& bin : bins_) out.insert(out.end(), bin.got.begin(), bin.got.end());
    return out;
  }

 private:
  std::mutex mutex_;
  std::list<Bin> bins_{1};
};

std::vector<std::pair<std::vector<int>, std::int64_t>> sequenceOf(const EclatData& data,
                                                                  const MineParams& params,
                                                                  const EclatOptions& options) {
  Sequence out;
  data.mine(params, out, options);
  return out.all();
}

// Data the reductions of sparse data work on. Supports sit right at each
// itemset's count: at it, the itemset is in; one above, it is out.
struct ReductionCase {
  const char* name;
  Rows rows;
  int numItems;
  std::vector<std::int64_t> supports;
};

std::vector<ReductionCase> reductionCases() {
  std::vector<ReductionCase> cases;
  // {1,2,3} five times, {1,2} three times, {2,3} twice: each time with an
  // item of its own (100 + t, never frequent), so that the rows are alike
  // only once those are gone. {1,2} is in 8 rows, {2,3} in 7, {1,2,3} in 5.
  {
    Rows rows;
    const Rows patterns{{1, 2, 3}, {1, 2, 3}, {1, 2}, {1, 2, 3}, {2, 3},
                        {1, 2},    {1, 2, 3}, {2, 3}, {1, 2},    {1, 2, 3}};
    for (std::size_t t = 0; t < patterns.size(); ++t) {
      rows.push_back(patterns[t]);
      rows.back().push_back(100 + static_cast<int>(t));
    }
    cases.push_back(
        {"alike once the rare items are gone", rows, 110, {2, 4, 5, 6, 7, 8, 9, 10, 11}});
  }
  // The same transaction many times over, beside rows it shares one item with.
  {
    Rows rows(40, std::vector<int>{5, 9, 17, 33});
    for (int t = 0; t < 13; ++t) rows.push_back({5, 60 + t});
    for (int t = 0; t < 6; ++t) rows.push_back({9, 17, 80});
    cases.push_back(
        {"one transaction forty times", rows, 93, {1, 6, 7, 39, 40, 41, 46, 47, 53, 54}});
  }
  // Items frequent alone whose every pair is rare (dropped from every
  // class), among pairs that reach the support exactly.
  {
    Rows rows;
    for (int t = 0; t < 60; ++t) rows.push_back({t % 12, 12 + t % 5, 30 + t % 3});
    cases.push_back({"frequent items, rare pairs", rows, 33, {1, 4, 5, 6, 12, 13, 20, 21}});
  }
  return cases;
}

// Every form and way of filling, 1 to 4 threads with work handed out at
// every node, data prepared on as many threads: the oracle's itemsets, in
// the same order as on one thread.
TEST(EclatReductions, AtTheSupportBoundaryOnEveryThreadCount) {
  for (const ReductionCase& c : reductionCases()) {
    for (std::int64_t support : c.supports) {
      const FrequentItemsets expected = bruteForce(c.rows, support);
      for (const SetConfig& config : kConfigs) {
        const TransactionList list = TransactionList::fromRows(c.rows, c.numItems);
        const auto one = sequenceOf(EclatData(list), paramsOf(support, 1), splitEverything(config));
        for (int threads : {1, 2, 3, 4}) {
          SCOPED_TRACE(std::string(c.name) + ", support " + std::to_string(support) + ", " +
                       config.name + ", " + std::to_string(threads) + " threads");
          const EclatData data(list, threads, kCells);
          ASSERT_EQ(mineWith(data, paramsOf(support, threads), splitEverything(config)), expected);
          ASSERT_EQ(sequenceOf(data, paramsOf(support, threads), splitEverything(config)), one);
        }
      }
    }
  }
}

// Sparse data above every bound for threads (the layout's chunks, the
// root's pair triangles), with many transactions alike once the rare items
// are gone: on 1 to 4 threads the same sequence, and the itemsets of an
// independent design.
TEST(EclatReductions, LargeSparseDataOnEveryThreadCount) {
  std::mt19937 rng(31);
  Rows patterns = skewedRows(13, 300, 400, 5);
  Rows rows;
  std::uniform_int_distribution<std::size_t> pick(0, patterns.size() - 1);
  for (int t = 0; t < 60000; ++t) {
    rows.push_back(patterns[pick(rng)]);
    rows.back().push_back(400 + t % 20000);  // in three rows
  }
  const TransactionList list = TransactionList::fromRows(rows, 20400);
  ASSERT_GT(list.items.size(), kCells);
  EclatOptions threaded;
  threaded.parallelCells = kCells;
  const Design& vertical = *findDesign("vertical");
  for (std::int64_t support : {4, 150, 400}) {
    const FrequentItemsets expected = design_test::mine(vertical, list, support, 1);
    const auto one = sequenceOf(EclatData(list), paramsOf(support, 1), {});
    for (int threads : {2, 3, 4}) {
      SCOPED_TRACE("support " + std::to_string(support) + ", " + std::to_string(threads) +
                   " threads");
      const EclatData data(list, threads, kCells);
      ASSERT_EQ(mineWith(data, paramsOf(support, threads), threaded), expected);
      ASSERT_EQ(sequenceOf(data, paramsOf(support, threads), threaded), one);
    }
  }
}

// A root child whose scan meets more candidates than the record of hits
// holds scans its rows again to fill its sets: 130,000 rows of nearly all
// of 20 items, the root forced to tid lists without pairs or buckets.
TEST(EclatReductions, ScansPastTheRecordOfHitsFillFromTheRows) {
  std::mt19937 rng(41);
  std::bernoulli_distribution in(0.98);
  Rows rows(130000);
  for (auto& row : rows)
    for (int item = 0; item < 20; ++item)
      if (in(rng)) row.push_back(item);
  const TransactionList list = TransactionList::fromRows(rows, 20);
  const EclatLayout layout = buildEclatLayout(list, 1);
  // The rarest item's scan: every other item of each of its rows.
  std::size_t met = 0;
  for (std::size_t k = layout.tidStart[0]; k < layout.tidStart[1]; ++k) {
    const std::uint32_t t = layout.tids[k];
    met += layout.rowStart[t + 1] - layout.rowStart[t] - 1;
  }
  ASSERT_GT(met, kMaxHits);
  const EclatData data(list, 2);
  const std::int64_t support = 119600;  // 92%: itemsets of up to 4 items
  EclatOptions lists;
  lists.root = EclatForm::tidLists;
  lists.rootPairs = false;
  lists.buckets = false;
  EclatTrace trace;
  const FrequentItemsets result = mineWith(data, paramsOf(support, 1), lists, &trace);
  EXPECT_EQ(trace.root, EclatForm::tidLists);
  EXPECT_GT(result.levels.size(), 2u);
  EXPECT_EQ(result, mineWith(data, paramsOf(support, 1), {}));
  EXPECT_EQ(result, design_test::mine(*findDesign("vertical"), list, support, 1));
}

}  // namespace
