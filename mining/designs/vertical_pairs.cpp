#include "mining/designs/vertical_pairs.h"

#include <omp.h>

#include <algorithm>
#include <vector>

#include "mining/designs/vertical_parallel.h"

namespace vertical_detail {

namespace {

// Rough costs in nanoseconds, measured on this class of CPU.
constexpr double kScanItem = 1.0;       // one item of a transaction looked up
constexpr double kPairIncrement = 2.0;  // one increment of the triangle
constexpr double kReduce = 1.0;         // one pair of one thread's array cleared and added
constexpr double kWord = 0.1;           // one word of AND + popcount
constexpr double kProbe = 1.5;          // one tid tested in a bitset
constexpr double kMerge = 1.5;          // one tid passed in a merge
constexpr double kTriangleBytes = 256.0 * 1024 * 1024;

void countByTriangle(const VerticalLayout& layout, std::span<const int> frequent, int threads,
                     std::span<std::uint32_t> counts) {
  const TransactionList& rows = layout.rows();
  const std::size_t f = frequent.size();
  std::vector<int> rank(static_cast<std::size_t>(layout.numItems()), -1);
  for (std::size_t r = 0; r < f; ++r)
    rank[static_cast<std::size_t>(frequent[r])] = static_cast<int>(r);
  // rowBase[i] + j is the index of (i, j).
  std::vector<std::ptrdiff_t> rowBase(f);
  for (std::size_t i = 0; i < f; ++i)
    rowBase[i] =
        static_cast<std::ptrdiff_t>(pairIndex(i, i + 1, f)) - static_cast<std::ptrdiff_t>(i + 1);
  std::size_t longest = 0;
  for (int t = 0; t < rows.numTransactions(); ++t)
    longest = std::max(longest, rows.transaction(t).size());

  const int n = rows.numTransactions();
  const int teams = std::max(1, std::min(threads, n / 1024 + 1));
  // Thread 0 counts into `counts` itself, the others into arrays of their own.
  std::vector<std::vector<std::uint32_t>> others(static_cast<std::size_t>(teams - 1),
                                                 std::vector<std::uint32_t>(counts.size()));
  std::vector<std::vector<int>> buffers(static_cast<std::size_t>(teams), std::vector<int>(longest));
  auto countRows = [&](int begin, int end, std::uint32_t* tri, int* buf) {
    for (int t = begin; t < end; ++t) {
      int m = 0;
      for (int item : rows.transaction(t)) {
        const int r = rank[static_cast<std::size_t>(item)];
        if (r >= 0) buf[m++] = r;
      }
      for (int a = 0; a + 1 < m; ++a) {
        std::uint32_t* row = tri + rowBase[static_cast<std::size_t>(buf[a])];
        for (int b = a + 1; b < m; ++b) ++row[buf[b]];
      }
    }
  };
  if (teams == 1) {
    countRows(0, n, counts.data(), buffers[0].data());
    return;
  }
#pragma omp parallel num_threads(teams)
  {
    const auto me = static_cast<std::size_t>(omp_get_thread_num());
    std::uint32_t* tri = me == 0 ? counts.data() : others[me - 1].data();
#pragma omp for schedule(dynamic, 1)
    for (int block = 0; block < (n + 1023) / 1024; ++block)
      countRows(block * 1024, std::min(n, block * 1024 + 1024), tri, buffers[me].data());
  }
  parallelChunks(threads, counts.size(), chunkFor(counts.size(), threads, 4096),
                 [&](std::size_t begin, std::size_t end) {
                   for (const auto& tri : others) {
                     for (std::size_t p = begin; p < end; ++p) counts[p] += tri[p];
                   }
                 });
}

void countByIntersection(const VerticalLayout& layout, std::span<const int> frequent, int threads,
                         std::span<std::uint32_t> counts) {
  const std::size_t f = frequent.size();
  const std::size_t words = (static_cast<std::size_t>(layout.numTransactions()) + 63) / 64;
  const SetStore& sets = layout.itemSets();
  std::vector<IntersectionCounter> counters(static_cast<std::size_t>(threads),
                                            IntersectionCounter(words));
  // Rows of the triangle shrink: a few rows a step, about as many pairs as a
  // chunk of candidates at later levels.
  const std::size_t pairsPerChunk = std::clamp<std::size_t>(65536 / (words + 16), 16, 4096);
  parallelChunks(
      threads, f, std::max<std::size_t>(1, 2 * pairsPerChunk / f),
      [&](std::size_t begin, std::size_t end) {
        IntersectionCounter& counter = counters[static_cast<std::size_t>(omp_get_thread_num())];
        for (std::size_t i = begin; i < end; ++i) {
          const TidSet a = sets.get(static_cast<std::size_t>(frequent[i]));
          std::uint32_t* row = counts.data() + pairIndex(i, i + 1, f);
          for (std::size_t j = i + 1; j < f; ++j)
            row[j - i - 1] = counter.count(a, sets.get(static_cast<std::size_t>(frequent[j])));
        }
      });
}

}  // namespace

PairCosts estimatePairCosts(const VerticalLayout& layout, std::span<const int> frequent,
                            int threads) {
  const double n = std::max(1, layout.numTransactions());
  const double words = (n + 63) / 64;
  const double f = static_cast<double>(frequent.size());
  const double pairs = f * (f - 1) / 2;
  double sum = 0, sumSquares = 0, bitsets = 0, tidItems = 0, tids = 0;
  for (int item : frequent) {
    const double c = layout.itemCounts()[static_cast<std::size_t>(item)];
    sum += c;
    sumSquares += c * c;
    if (layout.itemSets().isBitset(static_cast<std::size_t>(item))) {
      ++bitsets;
    } else {
      ++tidItems;
      tids += c;
    }
  }
  PairCosts costs;
  const double scanned = static_cast<double>(layout.rows().items.size());
  costs.triangle = scanned * kScanItem + (sum * sum - sumSquares) / (2 * n) * kPairIncrement +
                   pairs * (threads - 1) * kReduce;
  costs.intersection = bitsets * (bitsets - 1) / 2 * words * kWord + bitsets * tids * kProbe +
                       std::max(0.0, tidItems - 1) * tids * kMerge;
  costs.triangleFits = pairs * 4.0 * threads <= kTriangleBytes;
  return costs;
}

PairCounting choosePairCounting(const VerticalLayout& layout, std::span<const int> frequent,
                                int threads) {
  const PairCosts costs = estimatePairCosts(layout, frequent, threads);
  return costs.triangleFits && costs.triangle < costs.intersection ? PairCounting::triangle
                                                                   : PairCounting::intersection;
}

void countPairs(PairCounting method, const VerticalLayout& layout, std::span<const int> frequent,
                int threads, std::span<std::uint32_t> counts) {
  if (method == PairCounting::triangle)
    countByTriangle(layout, frequent, threads, counts);
  else
    countByIntersection(layout, frequent, threads, counts);
}

}  // namespace vertical_detail
