// Eclat's layout and root on real OpenMP threads: the layout (ranks, rows of
// descending ranks, tid lists), the root's sets and its pair counts are the
// same bit for bit on 1 to 4 threads as a slow reference computes them, on
// data above the size from which they run on several threads; memory that
// runs out inside a region reaches the caller. The mining of such data:
// eclat_reductions_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "mining/designs/eclat/eclat.h"
#include "mining/designs/eclat/layout.h"
#include "tests/mining/designs/eclat/eclat_layout_support.h"
#include "tests/mining/designs/eclat/eclat_test_support.h"

using namespace apriori::data;
using namespace apriori::mining;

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
using namespace eclat_layout_test;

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

}  // namespace
