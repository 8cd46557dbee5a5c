// The two miners on generated data, beside a bare kernel that does the same
// work with plain arrays: the serial miner's ratio to it is what the
// containers cost. Data: a T10I4D100K-like basket set and a dense set.
//
// Counters: L1, L2, ... itemsets per level; itemsets in all; for the bare
// kernel the candidates it counted; on the serial runs serialOverBare, the CPU
// time of mineSerial over that of the bare kernel run just before it on the
// same data, and bareMs; parallelOverSerial on the parallel runs (the parallel
// design is slow by construction).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "containers/itemset_store.h"
#include "data/dense_matrix.h"
#include "data/transaction_matrix.h"
#include "mining/parallel_miner.h"
#include "mining/serial_miner.h"
#include "tools/generator/transaction_generator.h"

using apriori::containers::ItemsetList;
using apriori::containers::ItemsetStore;

using apriori::data::DenseMatrix;
using apriori::data::MatrixDims;
using apriori::data::parseTransactions;
using apriori::data::TransactionMatrix;

using apriori::mining::mineParallel;
using apriori::mining::mineSerial;

using apriori::tools::BasketConfig;
using apriori::tools::generateBaskets;
using apriori::tools::generateDense;

namespace {

// Supports as fractions of the transactions, so that the smaller sets for
// the parallel miner mine about the same itemsets as the full ones.
constexpr double kBasketSupport = 0.0125;  // a few hundred frequent items
constexpr double kDenseSupport = 0.24;     // items about half the lines, pairs a quarter
constexpr int kDenseItems = 75;
constexpr double kDenseDensity = 0.5;

enum class Shape { kBaskets, kDense };

struct Dataset {
  DenseMatrix matrix;
  // Views of the matrix, for the kernels that take the bare row table.
  TransactionMatrix cells = nullptr;
  MatrixDims dims;
  int minSupport = 0;
};

// Generated once per shape and size, parsed by the real parser from memory.
const Dataset& dataset(Shape shape, int numTransactions) {
  static std::map<std::pair<Shape, int>, std::unique_ptr<Dataset>> cache;
  std::unique_ptr<Dataset>& slot = cache[{shape, numTransactions}];
  if (slot) return *slot;
  std::ostringstream text;
  int numItems = 0;
  double support = 0;
  if (shape == Shape::kBaskets) {
    BasketConfig config;  // T10 I4, 1,000 items, 2,000 patterns
    config.numTransactions = numTransactions;
    config.seed = 7;
    config.numItems = 1000;
    generateBaskets(config, text);
    numItems = config.numItems;
    support = kBasketSupport;
  } else {
    generateDense(numTransactions, kDenseItems, kDenseDensity, 11, text);
    numItems = kDenseItems;
    support = kDenseSupport;
  }
  slot = std::make_unique<Dataset>();
  slot->matrix = DenseMatrix::zeros(numTransactions, numItems);
  slot->cells = slot->matrix.rows();
  slot->dims = slot->matrix.dims();
  std::istringstream in(text.str());
  if (parseTransactions(slot->cells, slot->dims, in))
    throw std::runtime_error("bad generated data");
  slot->minSupport = static_cast<int>(support * numTransactions);
  return *slot;
}

constexpr int kMaxLevels = 64;

struct LevelCounts {
  int levels = 0;
  int count[kMaxLevels] = {};
  long long candidates = 0;
  bool operator==(const LevelCounts& o) const {
    return levels == o.levels && std::memcmp(count, o.count, sizeof count) == 0;
  }
};

// ---------------------------------------------------------------------------
// The bare kernel: the serial miner's algorithm (same join without pruning,
// same order, same early stops) on plain int buffers, nothing else.

// Itemsets of one size, back to back in one buffer.
struct FlatLevel {
  int* items = nullptr;
  int size = 0;  // itemsets
  int capacity = 0;
  int k = 0;
  FlatLevel() = default;
  FlatLevel(const FlatLevel&) = delete;
  FlatLevel& operator=(const FlatLevel&) = delete;
  ~FlatLevel() { std::free(items); }

  const int* at(int i) const { return items + static_cast<std::size_t>(i) * k; }
  void push(const int* itemset) {
    if (size == capacity) {
      capacity = capacity == 0 ? 1024 : capacity * 2;
      void* grown = std::realloc(items, sizeof(int) * static_cast<std::size_t>(capacity) * k);
      if (grown == nullptr) throw std::bad_alloc();
      items = static_cast<int*>(grown);
    }
    std::memcpy(items + static_cast<std::size_t>(size) * k, itemset, sizeof(int) * k);
    ++size;
  }
  void reset(int width) {
    size = 0;
    if (width != k) {
      std::free(items);
      items = nullptr;
      capacity = 0;
      k = width;
    }
  }
};

LevelCounts bareKernel(const Dataset& d) {
  const TransactionMatrix cells = d.cells;
  const int minSupport = d.minSupport;
  const int numTransactions = d.dims.numTransactions;
  LevelCounts counts;
  FlatLevel frequent;
  frequent.reset(1);
  for (int item = 0; item < d.dims.numItems; ++item) {
    bool keep = minSupport <= 0;
    int count = 0;
    for (int t = 0; t < numTransactions && !keep; ++t) {
      if (cells[t][item] != 0) keep = ++count >= minSupport;
    }
    if (keep) frequent.push(&item);
  }
  FlatLevel candidates;
  int candidate[kMaxLevels];
  for (int k = 1; frequent.size > 0 && k < kMaxLevels; ++k) {
    counts.count[k - 1] = frequent.size;
    counts.levels = k;
    // Join level k into candidates of size k + 1.
    candidates.reset(k + 1);
    for (int i = 0; i < frequent.size; ++i) {
      const int* a = frequent.at(i);
      for (int j = i + 1; j < frequent.size; ++j) {
        const int* b = frequent.at(j);
        if (std::memcmp(a, b, sizeof(int) * (k - 1)) != 0) continue;
        if (a[k - 1] == b[k - 1]) continue;
        std::memcpy(candidate, a, sizeof(int) * k);
        candidate[k] = b[k - 1];
        candidates.push(candidate);
      }
    }
    counts.candidates += candidates.size;
    // Count with the early stop; survivors become the next level.
    frequent.reset(k + 1);
    for (int c = 0; c < candidates.size; ++c) {
      const int* items = candidates.at(c);
      const int n = k + 1;
      int count = 0;
      for (int t = 0; t < numTransactions; ++t) {
        const unsigned char* row = cells[t];
        int j = 0;
        while (j < n && row[items[j]] != 0) ++j;
        if (j == n && ++count >= minSupport) break;
      }
      if (count >= minSupport) frequent.push(items);
    }
  }
  return counts;
}

LevelCounts levelsOf(const ItemsetStore& store) {
  LevelCounts counts;
  ItemsetList level;
  for (int k = 1; k < store.bucketCount() && k <= kMaxLevels; ++k) {
    store.getLevel(level, k);
    counts.count[k - 1] = level.size();
    if (level.size() > 0) counts.levels = k;
  }
  return counts;
}

void report(benchmark::State& state, const Dataset& d, const LevelCounts& counts) {
  long long total = 0;
  for (int k = 0; k < counts.levels; ++k) {
    std::string name = std::to_string(k + 1);
    name.insert(0, 1, 'L');  // not "L" + ...: GCC 12 warns falsely on that
    state.counters[name] = counts.count[k];
    total += counts.count[k];
  }
  state.counters["itemsets"] = static_cast<double>(total);
  state.counters["transactions"] = d.dims.numTransactions;
  state.counters["minSupport"] = d.minSupport;
}

// CPU seconds of the calling thread: the serial kernels' ratio then holds on a
// machine shared with other work, where wall time would count their waits.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Mean seconds per run of each kernel on each dataset, for the ratios.
std::map<std::pair<const Dataset*, std::string>, double>& timings() {
  static std::map<std::pair<const Dataset*, std::string>, double> seconds;
  return seconds;
}

template <class Run>
double timedOnce(const Dataset& d, const std::string& kernel, Run run) {
  auto found = timings().find({&d, kernel});
  if (found != timings().end()) return found->second;
  const double start = threadSeconds();
  run();
  return timings()[{&d, kernel}] = threadSeconds() - start;
}

double serialOnce(const Dataset& d) {
  return timedOnce(d, "serial", [&] {
    ItemsetStore result;
    mineSerial(d.cells, d.dims, d.minSupport, result);
  });
}

// ---------------------------------------------------------------------------

void BM_BareKernel(benchmark::State& state, Shape shape, int numTransactions) {
  const Dataset& d = dataset(shape, numTransactions);
  LevelCounts counts;
  for (auto _ : state) counts = bareKernel(d);
  report(state, d, counts);
  state.counters["candidates"] = static_cast<double>(counts.candidates);
}

void BM_MineSerial(benchmark::State& state, Shape shape, int numTransactions) {
  const Dataset& d = dataset(shape, numTransactions);
  ItemsetStore result;
  LevelCounts bare;
  double seconds = 0;
  double bareSeconds = 0;
  for (auto _ : state) {
    // A bare run (untimed here) right before each mining run: the counting is
    // bound by memory, so the ratio is only fair when both see the same
    // machine, and other work on it comes and goes.
    state.PauseTiming();
    result.clear();  // the benchmark console clears outside its timed interval too
    const double bareStart = threadSeconds();
    bare = bareKernel(d);
    bareSeconds += threadSeconds() - bareStart;
    state.ResumeTiming();
    const double start = threadSeconds();
    mineSerial(d.cells, d.dims, d.minSupport, result);
    seconds += threadSeconds() - start;
  }
  timings()[{&d, "serial"}] = seconds / static_cast<double>(state.iterations());
  const LevelCounts counts = levelsOf(result);
  if (!(bare == counts)) {
    state.SkipWithError("the bare kernel and mineSerial found different levels");
  }
  report(state, d, counts);
  state.counters["serialOverBare"] = seconds / bareSeconds;
  state.counters["bareMs"] = 1e3 * bareSeconds / static_cast<double>(state.iterations());
}

void BM_MineParallel(benchmark::State& state, Shape shape, int numTransactions) {
  const Dataset& d = dataset(shape, numTransactions);
  const int threads = static_cast<int>(state.range(0));
  ItemsetStore result;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    result.clear();
    state.ResumeTiming();
    const double start = wallSeconds();
    mineParallel(d.cells, d.dims, d.minSupport, result, threads);
    seconds += wallSeconds() - start;
  }
  seconds /= static_cast<double>(state.iterations());
  report(state, d, levelsOf(result));
  // Wall time against the serial miner's CPU time: on a busy machine this
  // overstates the slowdown, so read it beside the Time column.
  state.counters["parallelOverSerial"] = seconds / serialOnce(d);
}

// The serial miner and its bare kernel on the full sets; the parallel miner
// on smaller ones (one region per candidate, one transaction per hand-out).
constexpr int kBasketsFull = 100000;
constexpr int kBasketsParallel = 4000;
constexpr int kDenseFull = 4000;
constexpr int kDenseParallel = 1000;

void registerAll() {
  struct Set {
    const char* name;
    Shape shape;
    int full;
    int forParallel;
  };
  for (const Set& s : {Set{"baskets", Shape::kBaskets, kBasketsFull, kBasketsParallel},
                       Set{"dense", Shape::kDense, kDenseFull, kDenseParallel}}) {
    const std::string full = std::string(s.name) + "/" + std::to_string(s.full);
    const std::string small = std::string(s.name) + "/" + std::to_string(s.forParallel);
    benchmark::RegisterBenchmark(("BareKernel/" + full).c_str(), BM_BareKernel, s.shape, s.full)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(("MineSerial/" + full).c_str(), BM_MineSerial, s.shape, s.full)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark(("BareKernel/" + small).c_str(), BM_BareKernel, s.shape,
                                 s.forParallel)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark(("MineSerial/" + small).c_str(), BM_MineSerial, s.shape,
                                 s.forParallel)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark(("MineParallel/" + small).c_str(), BM_MineParallel, s.shape,
                                 s.forParallel)
        ->Arg(2)
        ->ArgName("threads")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
