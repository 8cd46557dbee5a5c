// Eclat's layout and root on real OpenMP threads: the layout (ranks, rows of
// descending ranks, tid lists), the root's sets and its pair counts are the
// same bit for bit on 1 to 4 threads as a slow reference computes them, on
// data above the size from which they run on several threads; and the
// mining of data that the reductions of sparse data work on (transactions
// identical once the infrequent items are gone, items dropped, supports
// right at the boundary) is the oracle's, in the same order on any number
// of threads.
#include "mining/designs/eclat_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <mutex>
#include <new>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mining/designs/design.h"
#include "mining/designs/eclat.h"
#include "mining/designs/eclat_root.h"
#include "tests/mining/eclat_test_support.h"

// Allocations of `failBytes` fail once `failSkip` more of them have been
// made: memory that runs out inside a region, on demand. The sanitizers
// bring operators new and delete of their own (ThreadSanitizer's cannot be
// replaced at all): there the replacement is left out and its test skipped.
namespace {
std::atomic<std::size_t> failBytes{0};
std::atomic<int> failSkip{0};
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ECLAT_TEST_OWN_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ECLAT_TEST_OWN_NEW 0
#endif
#endif
#ifndef ECLAT_TEST_OWN_NEW
#define ECLAT_TEST_OWN_NEW 1
// GCC takes the free() here for a mismatch with the new it inlines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t bytes) {
  if (bytes != 0 && bytes == failBytes.load() && failSkip.fetch_sub(1) <= 0) {
    failBytes = 0;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(bytes > 0 ? bytes : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

using namespace eclat_test;

// The bound from which the layout and the root take threads, lowered so
// that data of a few hundred thousand items runs them (kParallelCells, the
// real one, is 4 million: one test runs just above it).
constexpr std::size_t kCells = std::size_t{1} << 16;

// The layout as its definition says, the slow way: ranks by ascending
// support then item number, each row's ranks descending, each rank's rows.
struct Reference {
  std::vector<int> itemOfRank;
  std::vector<std::vector<int>> rows;
  std::vector<std::vector<std::uint32_t>> tids;
};

Reference referenceOf(const TransactionList& data) {
  Reference ref;
  const auto items = static_cast<std::size_t>(data.numItems);
  std::vector<std::size_t> support(items, 0);
  for (int item : data.items) ++support[static_cast<std::size_t>(item)];
  ref.itemOfRank.resize(items);
  std::iota(ref.itemOfRank.begin(), ref.itemOfRank.end(), 0);
  std::stable_sort(ref.itemOfRank.begin(), ref.itemOfRank.end(), [&](int a, int b) {
    return support[static_cast<std::size_t>(a)] < support[static_cast<std::size_t>(b)];
  });
  std::vector<int> rankOf(items);
  for (std::size_t r = 0; r < items; ++r)
    rankOf[static_cast<std::size_t>(ref.itemOfRank[r])] = static_cast<int>(r);
  ref.tids.resize(items);
  for (int t = 0; t < data.numTransactions(); ++t) {
    std::vector<int> row;
    for (int item : data.transaction(t)) {
      row.push_back(rankOf[static_cast<std::size_t>(item)]);
      ref.tids[static_cast<std::size_t>(row.back())].push_back(static_cast<std::uint32_t>(t));
    }
    std::sort(row.rbegin(), row.rend());
    ref.rows.push_back(std::move(row));
  }
  return ref;
}

void expectLayout(const EclatLayout& got, const Reference& ref) {
  ASSERT_EQ(got.itemOfRank, ref.itemOfRank);
  ASSERT_EQ(got.rowStart.size(), ref.rows.size() + 1);
  ASSERT_EQ(got.tidStart.size(), ref.tids.size() + 1);
  for (std::size_t t = 0; t < ref.rows.size(); ++t) {
    const std::vector<int> row(
        got.rowRanks.begin() + static_cast<std::ptrdiff_t>(got.rowStart[t]),
        got.rowRanks.begin() + static_cast<std::ptrdiff_t>(got.rowStart[t + 1]));
    ASSERT_EQ(row, ref.rows[t]) << "row " << t;
  }
  for (std::size_t r = 0; r < ref.tids.size(); ++r) {
    const std::vector<std::uint32_t> list(
        got.tids.begin() + static_cast<std::ptrdiff_t>(got.tidStart[r]),
        got.tids.begin() + static_cast<std::ptrdiff_t>(got.tidStart[r + 1]));
    ASSERT_EQ(list, ref.tids[r]) << "rank " << r;
  }
}

// Rows of about `length` items of [0, items), popular items far more often
// (weight 1 / (i + 1)), and every 97th row `longRow` items long.
Rows skewedRows(std::uint32_t seed, int rows, int items, int length, int longRow = 0) {
  std::mt19937 rng(seed);
  std::vector<double> weights(static_cast<std::size_t>(items));
  for (int i = 0; i < items; ++i) weights[static_cast<std::size_t>(i)] = 1.0 / (i + 1);
  std::discrete_distribution<int> pick(weights.begin(), weights.end());
  std::uniform_int_distribution<int> size(1, 2 * length - 1);
  Rows out(static_cast<std::size_t>(rows));
  for (int t = 0; t < rows; ++t) {
    const int n = longRow > 0 && t % 97 == 0 ? longRow : size(rng);
    for (int k = 0; k < n; ++k) out[static_cast<std::size_t>(t)].push_back(pick(rng));
  }
  return out;
}

struct LayoutCase {
  std::string name;
  TransactionList data;
};

std::vector<LayoutCase> layoutCases() {
  std::vector<LayoutCase> cases;
  cases.push_back({"no rows", TransactionList{}});
  cases.push_back({"rows without items", TransactionList::fromRows({{}, {}, {}})});
  // Ties of support ranked by item number; items 5 to 39 in no row.
  cases.push_back({"ties and unused items",
                   TransactionList::fromRows({{4, 1, 0}, {2, 3}, {0, 4}, {1, 2}, {3}, {40}}, 41)});
  // Above the bound: chunks on several threads. Many rare items, rows of
  // very unequal length (so that chunks of equal cells hold unequal rows).
  cases.push_back(
      {"sparse, 40,000 rows", TransactionList::fromRows(skewedRows(7, 40000, 3000, 8, 600), 3000)});
  cases.push_back(
      {"few items, 30,000 rows", TransactionList::fromRows(skewedRows(8, 30000, 40, 12), 40)});
  return cases;
}

TEST(EclatLayout, TheSameOnEveryThreadCountAsTheReference) {
  for (const LayoutCase& c : layoutCases()) {
    const Reference ref = referenceOf(c.data);
    for (int threads : {1, 2, 3, 4}) {
      SCOPED_TRACE(c.name + ", " + std::to_string(threads) + " threads");
      expectLayout(buildEclatLayout(c.data, threads, kCells), ref);
    }
  }
}

// Items in all once each row's repeats are gone, as the layout counts them.
std::size_t cellsOf(const Rows& rows) {
  std::size_t cells = 0;
  for (std::vector<int> row : rows) {
    std::sort(row.begin(), row.end());
    cells += static_cast<std::size_t>(std::unique(row.begin(), row.end()) - row.begin());
  }
  return cells;
}

// Data just above the real bound, with its default: the same layout on
// several threads as on one (which the reference checks above).
TEST(EclatLayout, JustAboveTheBoundForThreads) {
  Rows rows;
  for (std::size_t block = 0, cells = 0; cells <= kParallelCells; ++block) {
    const Rows more = skewedRows(100 + static_cast<std::uint32_t>(block), 8192, 500, 6);
    rows.insert(rows.end(), more.begin(), more.end());
    cells += cellsOf(more);
  }
  const TransactionList data = TransactionList::fromRows(rows, 500);
  ASSERT_LT(data.items.size(), kParallelCells + 80000);
  const EclatLayout one = buildEclatLayout(data, 1);
  for (int threads : {2, 3, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const EclatLayout many = buildEclatLayout(data, threads);
    EXPECT_EQ(many.itemOfRank, one.itemOfRank);
    EXPECT_EQ(many.rowStart, one.rowStart);
    EXPECT_EQ(many.rowRanks, one.rowRanks);
    EXPECT_EQ(many.tidStart, one.tidStart);
    EXPECT_EQ(many.tids, one.tids);
  }
}

RootData rootOf(const EclatLayout& layout, int transactions) {
  return {transactions, layout.rowStart, layout.rowRanks, layout.tidStart, layout.tids};
}

// The support of every pair of ranks in [first, end), from the rows.
std::vector<std::uint32_t> pairsByHand(const Reference& ref, int first, int end) {
  const auto f = static_cast<std::size_t>(end - first);
  std::vector<std::uint32_t> counts(f * (f - 1) / 2, 0);
  for (const auto& row : ref.rows) {
    for (int a : row) {
      for (int b : row) {
        if (a < first || b >= end || a >= b) continue;
        const auto i = static_cast<std::size_t>(a - first), j = static_cast<std::size_t>(b - first);
        ++counts[i * (2 * f - i - 1) / 2 + (j - i - 1)];
      }
    }
  }
  return counts;
}

// Counted by chunks of rows on several threads, each into a triangle of its
// own, or by one pass on one: the same counts, and the ranks outside
// [first, end) (below it, and those in every row above it) never counted.
TEST(EclatRoot, PairCountsOnEveryThreadCountAreTheRows) {
  const TransactionList data = TransactionList::fromRows(skewedRows(11, 40000, 300, 12), 300);
  ASSERT_GT(data.items.size(), kCells);
  const EclatLayout layout = buildEclatLayout(data, 4, kCells);
  const Reference ref = referenceOf(data);
  const int ranks = static_cast<int>(layout.itemOfRank.size());
  for (const auto& [first, end] :
       {std::pair{0, ranks}, {ranks - 120, ranks}, {ranks - 200, ranks - 3}}) {
    const std::vector<std::uint32_t> expected = pairsByHand(ref, first, end);
    for (int threads : {1, 2, 3, 4}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, ranks " + std::to_string(first) + " to " +
                   std::to_string(end));
      EXPECT_EQ(countPairs(rootOf(layout, data.numTransactions()), first, end, threads, kCells),
                expected);
    }
  }
}

// A triangle that cannot be allocated inside the counting region (the
// first of that size, the result's own, is allocated before it) reaches the
// caller as std::bad_alloc, not std::terminate; the next count is whole.
TEST(EclatRoot, MemoryThatRunsOutCountingPairsReachesTheCaller) {
  if (!ECLAT_TEST_OWN_NEW) GTEST_SKIP() << "the sanitizer's operator new is in place";
  const TransactionList data = TransactionList::fromRows(skewedRows(11, 40000, 300, 12), 300);
  const EclatLayout layout = buildEclatLayout(data, 4, kCells);
  const int ranks = static_cast<int>(layout.itemOfRank.size());
  const RootData root = rootOf(layout, data.numTransactions());
  const std::vector<std::uint32_t> whole = countPairs(root, 0, ranks, 1);
  failSkip = 1;
  failBytes = whole.size() * sizeof(std::uint32_t);
  EXPECT_THROW(countPairs(root, 0, ranks, 4, kCells), std::bad_alloc);
  EXPECT_EQ(failBytes.load(), 0u) << "no triangle was allocated in the region";
  failBytes = 0;
  EXPECT_EQ(countPairs(root, 0, ranks, 4, kCells), whole);
}

// Bitsets and diffsets filled entry by entry on several threads (enough
// words, or ids, of them to take threads): each entry's set is its tid
// list, or the rows without it.
TEST(EclatRoot, RootSetsOnEveryThreadCountAreTheTidLists) {
  const TransactionList data = TransactionList::fromRows(skewedRows(12, 70000, 300, 5), 300);
  const EclatLayout layout = buildEclatLayout(data, 1);
  const int ranks = static_cast<int>(layout.itemOfRank.size());
  const auto n = static_cast<std::uint32_t>(data.numTransactions());
  for (EclatForm form : {EclatForm::tidLists, EclatForm::bitsets, EclatForm::diffsets}) {
    const int first = ranks - (form == EclatForm::diffsets ? 8 : 290);
    const std::uint64_t work =
        form == EclatForm::bitsets ? std::uint64_t{290} * (n / 64) : std::uint64_t{8} * n;
    ASSERT_GT(work, kCells);
    for (int threads : {1, 2, 3, 4}) {
      SCOPED_TRACE(std::string(formName(form)) + ", " + std::to_string(threads) + " threads");
      Arena arena;
      const EclatClass root = buildRoot(rootOf(layout, data.numTransactions()), first, ranks, form,
                                        arena, threads, kCells);
      ASSERT_EQ(root.form, form);
      ASSERT_EQ(root.count, ranks - first);
      for (int k = 0; k < root.count; ++k) {
        const auto r = static_cast<std::size_t>(first + k);
        const std::vector<std::uint32_t> list(
            layout.tids.begin() + static_cast<std::ptrdiff_t>(layout.tidStart[r]),
            layout.tids.begin() + static_cast<std::ptrdiff_t>(layout.tidStart[r + 1]));
        const SetEntry& e = root.entries[k];
        ASSERT_EQ(e.rank, first + k);
        ASSERT_EQ(e.support, list.size());
        std::vector<std::uint32_t> got;
        if (form == EclatForm::bitsets) {
          for (std::uint32_t t = 0; t < n; ++t)
            if (e.bits()[t >> 6] >> (t & 63) & 1) got.push_back(t);
          // Past the last row every bit is clear.
          for (std::uint32_t t = n; t < root.words * 64; ++t)
            ASSERT_FALSE(e.bits()[t >> 6] >> (t & 63) & 1);
        } else {
          got.assign(e.tids(), e.tids() + e.size);
        }
        if (form == EclatForm::diffsets) {
          std::vector<std::uint32_t> without;
          for (std::uint32_t t = 0; t < n; ++t)
            if (!std::binary_search(list.begin(), list.end(), t)) without.push_back(t);
          ASSERT_EQ(got, without) << "rank " << r;
        } else {
          ASSERT_EQ(got, list) << "rank " << r;
        }
      }
    }
  }
}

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
