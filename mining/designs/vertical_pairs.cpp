#include "mining/designs/vertical_pairs.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "mining/parallel.h"

namespace apriori::mining::vertical_detail {

namespace {

// Below this many pairs a triangle of counts a thread costs at most 4 MB
// and beats counting one first item at a time, whose transactions lie far
// apart (on the 100,000 x 1,000 basket set at 1%, 354 frequent items: 60
// against 23 ms).
constexpr std::size_t kTrianglePairs = std::size_t{1} << 20;
constexpr double kSmallLevelNs = 1e6;

// visit(j) for each item j after r in each transaction that holds r. The
// transactions lie far apart: each is asked for some ahead of its walk.
template <class Rank, class Visit>
void forEachAfter(const RankRows<Rank>& rows, std::size_t r, Visit visit) {
  constexpr std::size_t kAhead = 16;
  const Rank* ranks = rows.ranks.data();
  const std::size_t end = rows.tailsBegin[r + 1];
  for (std::size_t o = rows.tailsBegin[r]; o < end; ++o) {
    if (o + kAhead < end) __builtin_prefetch(ranks + rows.tails[o + kAhead]);
    for (const Rank* p = ranks + rows.tails[o]; *p != RankRows<Rank>::kEnd; ++p) visit(*p);
  }
}

// A thread's counts of one first item against every later one, by the rows:
// only the entries touched are read back and cleared.
class TouchedCounts {
 public:
  explicit TouchedCounts(std::size_t f) : counts_(f, 0) {}

  template <class Rank>
  void count(const RankRows<Rank>& rows, std::size_t r) {
    forEachAfter(rows, r, [&](std::size_t j) {
      if (counts_[j]++ == 0) touched_.push_back(static_cast<std::uint32_t>(j));
    });
  }
  // emit(j, count) for each j touched, ascending, whose count reaches
  // minSupport; clears what it touched.
  template <class Emit>
  void harvest(std::int64_t minSupport, Emit emit) {
    kept_.clear();
    for (const std::uint32_t j : touched_) {
      if (counts_[j] >= minSupport) kept_.push_back({j, counts_[j]});
      counts_[j] = 0;
    }
    touched_.clear();
    std::sort(kept_.begin(), kept_.end());
    for (const auto& [j, n] : kept_) emit(j, n);
  }

 private:
  std::vector<std::uint32_t> counts_;
  std::vector<std::uint32_t> touched_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> kept_;
};

// The frequent pairs of one run of first items, before they are put together.
struct PairPiece {
  std::vector<int> items;
  std::vector<std::int64_t> supports;
};

class PairCounter {
 public:
  PairCounter(const VerticalLayout& layout, std::span<const int> frequent, const LevelRun& run,
              std::size_t bandPairs, int threads)
      : layout_(layout),
        frequent_(frequent),
        run_(run),
        threads_(threads),
        f_(frequent.size()),
        words_((static_cast<std::size_t>(layout.numTransactions()) + 63) / 64),
        bandPairs_(bandPairs) {}

  // Fills `pairs`; false when stopped.
  template <class Rank>
  bool byRows(const RankRows<Rank>& rows, FrequentLevel& pairs) {
    if (!pairsWalkTails(f_, run_)) return byTriangle(rows, pairs);
    if (!run_.summed()) {
      std::vector<TouchedCounts> scratch;
      for (int w = 0; w < threads_; ++w) scratch.emplace_back(f_);
      return harvest(pairs, [&](std::size_t r, int worker, auto emit) {
        scratch[static_cast<std::size_t>(worker)].count(rows, r);
        scratch[static_cast<std::size_t>(worker)].harvest(run_.minSupport(), emit);
      });
    }
    return byBands(pairs, [&](std::size_t r, int, std::int64_t* line) {
      forEachAfter(rows, r, [&](std::size_t j) { ++line[j - r - 1]; });
    });
  }

  bool byIntersection(FrequentLevel& pairs) {
    const SetStore& sets = layout_.itemSets();
    std::vector<IntersectionCounter> counters(static_cast<std::size_t>(threads_),
                                              IntersectionCounter(words_));
    auto each = [&](std::size_t r, int worker, auto visit) {
      IntersectionCounter& counter = counters[static_cast<std::size_t>(worker)];
      const TidView a = sets.get(static_cast<std::size_t>(frequent_[r]));
      for (std::size_t j = r + 1; j < f_; ++j)
        visit(j, counter.count(a, sets.get(static_cast<std::size_t>(frequent_[j]))));
      counter.release();
    };
    if (!run_.summed()) {
      return harvest(pairs, [&](std::size_t r, int worker, auto emit) {
        each(r, worker, [&](std::size_t j, std::uint32_t n) {
          if (n >= run_.minSupport()) emit(j, n);
        });
      });
    }
    return byBands(pairs, [&](std::size_t r, int worker, std::int64_t* line) {
      each(r, worker, [&](std::size_t j, std::uint32_t n) { line[j - r - 1] = n; });
    });
  }

 private:
  // Few items: every pair of each row, row after row, into a triangle of
  // counts a thread (the rows are read in order, and the triangle stays in
  // the cache), the threads' triangles then added.
  template <class Rank>
  bool byTriangle(const RankRows<Rank>& rows, FrequentLevel& pairs) {
    const std::size_t size = f_ * (f_ - 1) / 2;
    // lineAt[i] + j is the index of the pair (i, j) (in unsigned arithmetic:
    // lineAt[0] wraps around).
    std::vector<std::size_t> lineAt(f_);
    for (std::size_t i = 0; i < f_; ++i) lineAt[i] = i * (2 * f_ - i - 1) / 2 - i - 1;
    const auto n = static_cast<std::size_t>(rows.start.size() - 1);
    constexpr std::size_t kRows = 4096;
    std::vector<std::vector<std::uint32_t>> triangles(static_cast<std::size_t>(threads_));
    parallelForWorker((n + kRows - 1) / kRows, threads_, 1, [&](std::size_t b, int worker) {
      if (run_.stopRequested()) return;
      std::vector<std::uint32_t>& triangle = triangles[static_cast<std::size_t>(worker)];
      if (triangle.empty()) triangle.assign(size, 0);
      const Rank* ranks = rows.ranks.data();
      std::uint32_t* counts = triangle.data();
      for (std::size_t t = b * kRows; t < std::min(n, (b + 1) * kRows); ++t) {
        // The row's length is known: no test of each item for the end mark.
        const std::uint32_t end = rows.start[t + 1] - 1;
        for (std::uint32_t at = rows.start[t]; at < end; ++at) {
          const std::size_t line = lineAt[ranks[at]];
          for (std::uint32_t next = at + 1; next < end; ++next) ++counts[line + ranks[next]];
        }
      }
    });
    if (run_.stopRequested()) return false;
    std::vector<std::uint32_t>* total = nullptr;
    for (std::vector<std::uint32_t>& triangle : triangles) {
      if (triangle.empty()) continue;
      if (total == nullptr) {
        total = &triangle;
        continue;
      }
      for (std::size_t p = 0; p < size; ++p) (*total)[p] += triangle[p];
      triangle = {};
    }
    if (total == nullptr) return true;
    for (std::size_t i = 0; i < f_; ++i) {
      for (std::size_t j = i + 1; j < f_; ++j) {
        const std::uint32_t n = (*total)[lineAt[i] + j];
        if (n < run_.minSupport()) continue;
        pairs.items.push_back(frequent_[i]);
        pairs.items.push_back(frequent_[j]);
        pairs.supports.push_back(n);
      }
    }
    return true;
  }

  // Runs of first items, a few times more than threads, so that uneven
  // items even out; rank r's frequent pairs from row(r, worker, emit).
  template <class Row>
  bool harvest(FrequentLevel& pairs, Row row) {
    const std::size_t per =
        std::max<std::size_t>(1, f_ / (static_cast<std::size_t>(threads_) * 32));
    const std::size_t runs = (f_ + per - 1) / per;
    std::vector<PairPiece> pieces(runs);
    parallelForWorker(runs, threads_, 1, [&](std::size_t c, int worker) {
      PairPiece& piece = pieces[c];
      for (std::size_t r = c * per; r < std::min(f_, (c + 1) * per); ++r) {
        if (run_.stopRequested()) return;
        row(r, worker, [&](std::size_t j, std::int64_t n) {
          piece.items.push_back(frequent_[r]);
          piece.items.push_back(frequent_[j]);
          piece.supports.push_back(n);
        });
      }
    });
    if (run_.stopRequested()) return false;
    std::size_t total = 0;
    for (const PairPiece& piece : pieces) total += piece.supports.size();
    pairs.items.reserve(2 * total);
    pairs.supports.reserve(total);
    for (PairPiece& piece : pieces) {
      pairs.items.insert(pairs.items.end(), piece.items.begin(), piece.items.end());
      pairs.supports.insert(pairs.supports.end(), piece.supports.begin(), piece.supports.end());
      piece = PairPiece();
    }
    return true;
  }

  // Every pair's count, band by band of first items, summed over the
  // processes; count(r, worker, line) fills line[j - r - 1] for r < j < f.
  template <class Count>
  bool byBands(FrequentLevel& pairs, Count count) {
    const std::vector<std::size_t> bounds = pairBands(f_, bandPairs_);
    std::vector<std::int64_t> band;
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
      const std::size_t first = bounds[b], last = bounds[b + 1];
      // The counts of first item r start at lineAt[r - first].
      std::vector<std::size_t> lineAt(last - first + 1, 0);
      for (std::size_t r = first; r < last; ++r)
        lineAt[r - first + 1] = lineAt[r - first] + (f_ - 1 - r);
      band.assign(lineAt.back(), 0);
      parallelForWorker(last - first, threads_, 1, [&](std::size_t i, int worker) {
        if (run_.stopRequested()) return;
        const std::size_t r = first + i;
        count(r, worker, band.data() + lineAt[i]);
      });
      if (!run_.agree(band)) return false;
      for (std::size_t r = first; r < last; ++r) {
        const std::int64_t* line = band.data() + lineAt[r - first];
        for (std::size_t j = r + 1; j < f_; ++j) {
          if (line[j - r - 1] < run_.minSupport()) continue;
          pairs.items.push_back(frequent_[r]);
          pairs.items.push_back(frequent_[j]);
          pairs.supports.push_back(line[j - r - 1]);
        }
      }
    }
    return true;
  }

  const VerticalLayout& layout_;
  std::span<const int> frequent_;
  const LevelRun& run_;
  int threads_;
  std::size_t f_;
  std::size_t words_;
  std::size_t bandPairs_;
};

}  // namespace

bool pairsWalkTails(std::size_t f, const LevelRun& run) {
  return run.summed() || f * (f - 1) / 2 > kTrianglePairs;
}

std::vector<std::size_t> pairBands(std::size_t f, std::size_t most) {
  std::vector<std::size_t> bounds{0};
  std::size_t filled = 0;
  for (std::size_t r = 0; r < f; ++r) {
    const std::size_t line = f - 1 - r;
    if (filled > 0 && filled + line > most) {
      bounds.push_back(r);
      filled = 0;
    }
    filled += line;
  }
  if (f > 0) bounds.push_back(f);
  return bounds;
}

bool countPairs(const FrequentRows* rows, const VerticalLayout& layout, const FrequentLevel& items,
                const LevelRun& run, std::size_t bandPairs, FrequentLevel& pairs) {
  pairs = FrequentLevel{2, {}, {}};
  const std::span<const int> frequent = items.items;
  if (frequent.size() < 2) return true;  // the same in every process: no sum is skipped by one
  // Level 2 estimated below a millisecond stays on one thread rather than
  // pay for waking the others.
  const PairCosts costs = estimatePairCosts(layout, frequent);
  const double cost = rows != nullptr ? costs.rows : costs.intersection;
  PairCounter counter(layout, frequent, run, bandPairs, cost < kSmallLevelNs ? 1 : run.threads());
  if (rows == nullptr) return counter.byIntersection(pairs);
  return std::visit([&](const auto& ranked) { return counter.byRows(ranked, pairs); }, *rows);
}

}  // namespace apriori::mining::vertical_detail
