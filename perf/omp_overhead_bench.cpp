// Why a parallel run of this design is slower than the serial one: what one
// transaction costs when the OpenMP miner hands it out by dynamic scheduling
// with a chunk size of 1, against testing the same row on one thread, and
// what opening one parallel region costs (the miner opens one per item and
// per candidate). The argument is the thread count; more threads than cores
// shows what oversubscription does.
//
//   build/perf/bin/omp_overhead_bench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true   (one command line)
//
// Counters: per_row is the time per transaction (seconds, SI prefix), and
// per_region the time per opened region.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <random>
#include <vector>

#include "data/dense_matrix.h"
#include "data/transaction_matrix.h"

using apriori::data::DenseMatrix;
using apriori::data::TransactionMatrix;

namespace {

constexpr int kRows = 100000;
constexpr int kItems = 32;
// A two-item candidate, as in the miner's second level: the test reads one or
// two cells of the row.
constexpr int kCandidate[] = {3, 17};
constexpr int kCandidateSize = 2;

// A matrix laid out like the loader's (one allocation per row), 30% dense.
class Matrix {
 public:
  Matrix() : matrix_(DenseMatrix::zeros(kRows, kItems)) {
    std::mt19937 rng(7);
    std::bernoulli_distribution present(0.3);
    for (int t = 0; t < kRows; ++t) {
      for (int i = 0; i < kItems; ++i) matrix_.rows()[t][i] = present(rng) ? 1 : 0;
    }
  }
  TransactionMatrix rows() const { return matrix_.rows(); }

 private:
  DenseMatrix matrix_;
};

const Matrix& matrix() {
  static const Matrix instance;
  return instance;
}

// The miner's containment test of one row.
inline bool contains(const unsigned char* row) {
  int j = 0;
  while (j < kCandidateSize && row[kCandidate[j]] != 0) ++j;
  return j == kCandidateSize;
}

void perRow(benchmark::State& state, int rowsPerIteration) {
  state.counters["per_row"] = benchmark::Counter(
      static_cast<double>(rowsPerIteration),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The serial count: every row tested on the calling thread, no early stop.
// The argument is the number of rows: 3000 fit in the cache like the demo's
// matrix, 100000 do not.
void BM_SerialRowTest(benchmark::State& state) {
  const TransactionMatrix rows = matrix().rows();
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    int count = 0;
    for (int t = 0; t < n; ++t) {
      if (contains(rows[t])) ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  perRow(state, n);
}
BENCHMARK(BM_SerialRowTest)->Arg(3000)->Arg(kRows)->Unit(benchmark::kMicrosecond);

// One region over all rows as the parallel miner counts a candidate: each
// transaction handed out alone by the dynamic schedule, a sum reduction.
void BM_DynamicChunk1(benchmark::State& state) {
  const TransactionMatrix rows = matrix().rows();
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    int count = 0;
    omp_set_num_threads(threads);
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : count)
    for (int t = 0; t < kRows; ++t) {
      if (contains(rows[t])) ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  perRow(state, kRows);
}
BENCHMARK(BM_DynamicChunk1)->DenseRange(1, 4)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same region with a static schedule, for contrast: the rows split once
// into one block per thread, so the hand-out costs nothing per row.
void BM_StaticSchedule(benchmark::State& state) {
  const TransactionMatrix rows = matrix().rows();
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    int count = 0;
    omp_set_num_threads(threads);
#pragma omp parallel for schedule(static) reduction(+ : count)
    for (int t = 0; t < kRows; ++t) {
      if (contains(rows[t])) ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  perRow(state, kRows);
}
BENCHMARK(BM_StaticSchedule)->DenseRange(1, 4)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Opening one region as the miner does (thread-count request, fork, dynamic
// schedule, reduction, join) around a single row, so that nearly all of the
// time is the region itself.
void BM_RegionOpen(benchmark::State& state) {
  const TransactionMatrix rows = matrix().rows();
  const int threads = static_cast<int>(state.range(0));
  const int one = 1;
  for (auto _ : state) {
    int count = 0;
    omp_set_num_threads(threads);
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : count)
    for (int t = 0; t < one; ++t) {
      if (contains(rows[t])) ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  state.counters["per_region"] = benchmark::Counter(
      1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RegionOpen)->DenseRange(1, 4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
