#include "mining/designs/vertical_pairs.h"

#include <omp.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "mining/designs/vertical_parallel.h"

namespace vertical_detail {

namespace {

// Rough costs in nanoseconds, measured on this class of CPU.
constexpr double kScanItem = 3.0;       // one frequent item put in its row (two passes)
constexpr double kPairIncrement = 2.0;  // one increment of the triangle
constexpr double kReduce = 1.0;         // one pair of one thread's array cleared and added
constexpr double kWord = 0.1;           // one word of AND + popcount
constexpr double kProbe = 1.5;          // one tid tested in a bitset
constexpr double kMerge = 1.5;          // one tid passed in a merge
constexpr double kTriangleBytes = 256.0 * 1024 * 1024;

// Each transaction's frequent items as ranks, ascending, rebuilt from the
// frequent items' sets (rank by rank, so each row comes out sorted).
template <class Rank>
struct RankRows {
  std::vector<std::uint32_t> start;  // row t is ranks[start[t], start[t + 1])
  std::vector<Rank> ranks;
};

template <class Visit>
void forEachTid(TidSet set, std::size_t words, Visit visit) {
  if (!set.isBitset()) {
    for (std::uint32_t i = 0; i < set.count; ++i) visit(set.tids[i]);
    return;
  }
  for (std::size_t w = 0; w < words; ++w) {
    for (std::uint64_t x = set.words[w]; x != 0; x &= x - 1)
      visit(static_cast<std::uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(x))));
  }
}

template <class Rank>
RankRows<Rank> rankRows(const VerticalLayout& layout, std::span<const int> frequent) {
  const auto n = static_cast<std::size_t>(layout.numTransactions());
  const std::size_t words = (n + 63) / 64;
  RankRows<Rank> rows;
  rows.start.assign(n + 1, 0);
  std::size_t total = 0;
  for (int item : frequent) {
    forEachTid(layout.itemSets().get(static_cast<std::size_t>(item)), words,
               [&](std::uint32_t t) { ++rows.start[t + 1]; });
    total += layout.itemCounts()[static_cast<std::size_t>(item)];
  }
  for (std::size_t t = 0; t < n; ++t) rows.start[t + 1] += rows.start[t];
  rows.ranks.resize(total);
  std::vector<std::uint32_t> cursor(rows.start.begin(), rows.start.end() - 1);
  for (std::size_t r = 0; r < frequent.size(); ++r) {
    forEachTid(layout.itemSets().get(static_cast<std::size_t>(frequent[r])), words,
               [&](std::uint32_t t) { rows.ranks[cursor[t]++] = static_cast<Rank>(r); });
  }
  return rows;
}

template <class Rank>
void countByTriangle(const VerticalLayout& layout, std::span<const int> frequent, int threads,
                     std::span<std::uint32_t> counts) {
  const std::size_t f = frequent.size();
  const RankRows<Rank> rows = rankRows<Rank>(layout, frequent);
  // rowBase[i] + j is the index of (i, j).
  std::vector<std::ptrdiff_t> rowBase(f);
  for (std::size_t i = 0; i < f; ++i)
    rowBase[i] =
        static_cast<std::ptrdiff_t>(pairIndex(i, i + 1, f)) - static_cast<std::ptrdiff_t>(i + 1);

  const int n = layout.numTransactions();
  auto countRows = [&](int begin, int end, std::uint32_t* tri) {
    for (int t = begin; t < end; ++t) {
      const Rank* row = rows.ranks.data() + rows.start[static_cast<std::size_t>(t)];
      const auto m = static_cast<std::ptrdiff_t>(rows.start[static_cast<std::size_t>(t) + 1] -
                                                 rows.start[static_cast<std::size_t>(t)]);
      for (std::ptrdiff_t a = 0; a + 1 < m; ++a) {
        std::uint32_t* line = tri + rowBase[row[a]];
        for (std::ptrdiff_t b = a + 1; b < m; ++b) ++line[row[b]];
      }
    }
  };
  const int teams = std::max(1, std::min(threads, n / 1024 + 1));
  if (teams == 1) {
    countRows(0, n, counts.data());
    return;
  }
  // Thread 0 counts into `counts` itself, the others into arrays of their own.
  std::vector<std::vector<std::uint32_t>> others(static_cast<std::size_t>(teams - 1),
                                                 std::vector<std::uint32_t>(counts.size()));
#pragma omp parallel num_threads(teams)
  {
    const auto me = static_cast<std::size_t>(omp_get_thread_num());
    std::uint32_t* tri = me == 0 ? counts.data() : others[me - 1].data();
#pragma omp for schedule(dynamic, 1)
    for (int block = 0; block < (n + 1023) / 1024; ++block)
      countRows(block * 1024, std::min(n, block * 1024 + 1024), tri);
  }
  parallelChunks(threads, counts.size(), chunkFor(counts.size(), threads, 4096),
                 [&](std::size_t begin, std::size_t end, std::size_t) {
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
  parallelChunks(threads, f, std::max<std::size_t>(1, 2 * pairsPerChunk / f),
                 [&](std::size_t begin, std::size_t end, std::size_t worker) {
                   IntersectionCounter& counter = counters[worker];
                   for (std::size_t i = begin; i < end; ++i) {
                     const TidSet a = sets.get(static_cast<std::size_t>(frequent[i]));
                     std::uint32_t* row = counts.data() + pairIndex(i, i + 1, f);
                     for (std::size_t j = i + 1; j < f; ++j)
                       row[j - i - 1] =
                           counter.count(a, sets.get(static_cast<std::size_t>(frequent[j])));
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
  costs.triangle = sum * kScanItem + (sum * sum - sumSquares) / (2 * n) * kPairIncrement +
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
  if (method == PairCounting::triangle && frequent.size() <= 65536)
    countByTriangle<std::uint16_t>(layout, frequent, threads, counts);
  else if (method == PairCounting::triangle)
    countByTriangle<std::uint32_t>(layout, frequent, threads, counts);
  else
    countByIntersection(layout, frequent, threads, counts);
}

}  // namespace vertical_detail
