// The level-wise designs on generated sets like the standard ones and those
// of `make compare`, and the speed-up of each from 1 to 2 threads. Every
// design runs as the programs run it: prepared through the registry, its
// itemsets delivered to a receiver that counts them.
//
// Mine/<design>/<set>/threads:N times one mining of the prepared data
// (preparing it is not timed). Speedup/<design>/<set> runs the design
// on 1 and on 2 threads in turn, the order swapped every iteration so that a
// slow spell of the shared machine falls on both; counters: t1 and t2 (median
// seconds), speedup (median t1 / median t2), minSpeedup (min t1 / min t2),
// cpu2/cpu1 (process CPU seconds, 2 threads over 1: near 1 when the second
// thread adds no work) and machineSpeedup, the same ratio for a loop that
// needs only the cores, timed right after each run: what the machine allowed;
// serialShare, the CPU time of the join and prune of every level on one
// thread over that of a 1-thread run, and bound2, Amdahl's speed-up bound for
// it on 2 idle cores were it not shared out. Each run's itemsets are checked
// against the first one's fingerprint.
//
// Sets: t10i4 (100,000 x 1,000 baskets, T10 I4) at 1% and 0.5%; dense75
// (3,200 x 75, item densities 0.95 down to 0.05, chess-like) at 80%;
// dense120 (8,100 x 120, densities 0.6 down to 0, mushroom-like) at 20% and
// 10%; compare-t10i4 (10,000 x 1,000, seed 42) at 1% and compare-dense
// (3,200 x 75, densities 0.99 down to 0.3, seed 42) at 70%, the sets of
// `make compare`. The serial miner is timed on the quick sets only (it takes
// tens of seconds on the others).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mining/collect.h"
#include "mining/designs/candidates.h"
#include "mining/designs/design.h"
#include "tests/support/number_list.h"
#include "tools/generator/transaction_generator.h"

using apriori::data::TransactionList;

using apriori::mining::CountingReceiver;
using apriori::mining::Design;
using apriori::mining::findDesign;
using apriori::mining::fingerprintOf;
using apriori::mining::FrequentItemsets;
using apriori::mining::FrequentLevel;
using apriori::mining::joinAndPrune;
using apriori::mining::MineParams;
using apriori::mining::Miner;
using apriori::mining::mineToResult;

using apriori::tools::BasketConfig;
using apriori::tools::generateBaskets;
using apriori::tools::generateDenseSpread;

namespace {

struct Set {
  const char* name;
  const char* data;  // sets with the same data share one prepared form
  double support;    // a fraction of the transactions
  bool withSerial;   // the benchmark's serial miner is quick enough to time here
  std::function<void(std::ostream&)> generate;
};

void baskets(std::ostream& out) { generateBaskets(BasketConfig{}, out); }
void chessLike(std::ostream& out) { generateDenseSpread(3200, 75, 0.95, 0.05, 3, out); }
void mushroomLike(std::ostream& out) { generateDenseSpread(8100, 120, 0.6, 0.0, 5, out); }
// gen-transactions -t 10000 -i 1000 -T 10 -I 4 -s 42
void compareBaskets(std::ostream& out) {
  BasketConfig config;
  config.numTransactions = 10000;
  config.seed = 42;
  generateBaskets(config, out);
}
// gen-transactions --dense --density 0.99 --density-min 0.3 -t 3200 -i 75 -s 42
void compareDense(std::ostream& out) { generateDenseSpread(3200, 75, 0.99, 0.3, 42, out); }

const Set kSets[] = {
    {"t10i4-1%", "t10i4", 0.01, false, baskets},
    {"t10i4-0.5%", "t10i4", 0.005, false, baskets},
    {"dense75-80%", "dense75", 0.80, true, chessLike},
    {"dense120-20%", "dense120", 0.20, true, mushroomLike},
    {"dense120-10%", "dense120", 0.10, false, mushroomLike},
    {"compare-t10i4-1%", "compare-t10i4", 0.01, true, compareBaskets},
    {"compare-dense-70%", "compare-dense", 0.70, true, compareDense},
};

// Generated and parsed once per set, by the same reader the tools use.
const TransactionList& dataOf(const Set& set) {
  static std::map<std::string, TransactionList> cache;
  const auto it = cache.find(set.data);
  if (it != cache.end()) return it->second;
  std::stringstream text;
  set.generate(text);
  test_support::NumberListLoad load = test_support::readNumberList(text, set.name);
  if (!load.list) throw std::runtime_error(load.error);
  return cache.emplace(set.data, std::move(*load.list)).first->second;
}

// Each design's form of each set, prepared once.
Miner& minerOf(const Design& design, const Set& set) {
  static std::map<std::string, std::unique_ptr<Miner>> cache;
  std::unique_ptr<Miner>& slot = cache[std::string(design.name) + "/" + set.data];
  if (!slot) slot = design.prepare(dataOf(set), 1);
  return *slot;
}

// The support as a count: the fraction of the transactions, rounded up.
std::int64_t minSupport(const Set& set) {
  return static_cast<std::int64_t>(set.support * dataOf(set).numTransactions() + 0.999999);
}

const char* const kDesigns[] = {"serial", "per-level", "count-distribution", "vertical"};

// One mining into a counting receiver: (itemsets, fingerprint).
std::pair<std::uint64_t, std::uint64_t> mineCounting(const Design& design, const Set& set,
                                                     int threads) {
  MineParams params;
  params.minSupport = minSupport(set);
  params.threads = threads;
  CountingReceiver receiver;
  minerOf(design, set).mine(params, receiver);
  return {receiver.total(), receiver.fingerprint()};
}

// Wall and process CPU seconds of one call.
struct Timing {
  double wall = 0;
  double cpu = 0;
};

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

Timing timed(const std::function<void()>& run) {
  const double cpuStart = processCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  run();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          processCpuSeconds() - cpuStart};
}

// Work that needs nothing but the cores: what 2 threads can gain on the
// machine as it is right now. Scheduling that gives the whole process one
// share (other busy sessions, autogroups) shows here as well.
void calibrationWork(int threads) {
  std::uint64_t total = 0;
#pragma omp parallel for num_threads(threads) schedule(static) reduction(+ : total)
  for (int block = 0; block < 64; ++block) {
    std::uint64_t x = static_cast<std::uint64_t>(block) + 1;
    for (int i = 0; i < 1'000'000; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
    }
    total += x;
  }
  benchmark::DoNotOptimize(total);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void mineOnce(benchmark::State& state, const Design* design, const Set& set) {
  const int threads = static_cast<int>(state.range(0));
  std::uint64_t itemsets = 0;
  for (auto _ : state) {
    itemsets = mineCounting(*design, set, threads).first;
    benchmark::DoNotOptimize(itemsets);
  }
  state.counters["itemsets"] = static_cast<double>(itemsets);
}

void speedup(benchmark::State& state, const Design* design, const Set& set) {
  MineParams params;
  params.minSupport = minSupport(set);
  const FrequentItemsets first = mineToResult(*design, dataOf(set), params);
  const std::uint64_t expected = fingerprintOf(first);
  // The join and prune of every level on one thread.
  const double joinSeconds = timed([&] {
                               for (const FrequentLevel& level : first.levels) {
                                 benchmark::DoNotOptimize(joinAndPrune(level).count());
                               }
                             }).cpu;
  std::vector<double> wall[2], cpu[2], machine[2];
  bool oneFirst = true;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      const int threads = (pass == 0) == oneFirst ? 1 : 2;
      std::uint64_t fingerprint = 0;
      const Timing run = timed([&] { fingerprint = mineCounting(*design, set, threads).second; });
      if (fingerprint != expected) {
        state.SkipWithError("a run's itemsets differ from the first run's");
        return;
      }
      wall[threads - 1].push_back(run.wall);
      cpu[threads - 1].push_back(run.cpu);
      machine[threads - 1].push_back(timed([&] { calibrationWork(threads); }).wall);
    }
    oneFirst = !oneFirst;
  }
  state.counters["t1"] = median(wall[0]);
  state.counters["t2"] = median(wall[1]);
  state.counters["speedup"] = median(wall[0]) / median(wall[1]);
  state.counters["minSpeedup"] = *std::min_element(wall[0].begin(), wall[0].end()) /
                                 *std::min_element(wall[1].begin(), wall[1].end());
  // CPU seconds of 2 threads over those of 1: the work the second thread adds.
  state.counters["cpu2/cpu1"] = median(cpu[1]) / median(cpu[0]);
  state.counters["machineSpeedup"] = median(machine[0]) / median(machine[1]);
  const double serialShare = std::min(1.0, joinSeconds / median(cpu[0]));
  state.counters["serialShare"] = serialShare;
  state.counters["bound2"] = 1 / (serialShare + (1 - serialShare) / 2);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Set& set : kSets) {
    for (const char* name : kDesigns) {
      const Design* design = findDesign(name);
      const bool serial = std::string(name) == "serial";
      if (serial && !set.withSerial) continue;
      const std::string suffix = std::string(name) + "/" + set.name;
      benchmark::RegisterBenchmark(("Mine/" + suffix).c_str(), mineOnce, design, set)
          ->ArgName("threads")
          ->Arg(1)
          ->Arg(2)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MeasureProcessCPUTime();
      if (!serial) {
        benchmark::RegisterBenchmark(("Speedup/" + suffix).c_str(), speedup, design, set)
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
