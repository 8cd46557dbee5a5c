// The vertical design beside the benchmark's serial miner, side by side in
// one run on generated data shaped like the standard sets:
//   T10I4      100,000 x 1,000 baskets (generateBaskets defaults; the same
//              file as gen-transactions -t 100000) at 1% and 0.5%, and at
//              supports 20 and 12 (104,225 and 225,059 itemsets)
//   chess      3,200 x 75, item densities 0.99 down to 0.30, at 80% and 70%
//   chess-low  3,200 x 75, densities 0.70 down to 0.10, at 20%
//   mushroom   8,100 x 120, densities 0.99 down to 0.05, at 80% and 70%
//   mushroom-low 8,100 x 120, densities 0.70 down to 0.02, at 20%
//   zipf       88,000 x 16,000, about 10 items a transaction, popularity
//              1/(i+1) (gen-transactions -t 88000 -i 16000 --zipf 1.0), at
//              0.1% and at supports 10 and 6 (112,608 and 233,662 itemsets)
//   dense-large 200,000 x 75, densities 0.99 down to 0.30, at 45%: the large
//                mining (606,221 itemsets) for the speed-up on 2 threads.
// The serial miner runs once (one iteration) where it is timed at all (not
// on zipf: its byte matrix is 1.4 GB, nor on the low T10I4 supports, which
// take minutes).
//
// The design is run as every program runs it: prepared through the
// registry, its itemsets delivered to a receiver that counts them (nothing
// is kept). Counters: itemsets; on vertical runs minMs, the fastest
// iteration (wall clock), cpuMs, the process CPU time of the fastest, and
// peakMB, the most memory resident during an iteration above what was
// resident before it (the prepared layout excluded); on 2 threads speedup =
// minMs on 1 thread / minMs on 2; on serial runs cpuMs and verticalX = serial
// CPU time / vertical cpuMs on 1 thread, the ratio the design is judged by
// (both single-threaded, so CPU time compares them fairly when other
// programs share the machine); on layout runs its bytes.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "containers/itemset_store.h"
#include "data/dense_matrix.h"
#include "data/transaction_list.h"
#include "mining/collect.h"
#include "mining/designs/design.h"
#include "mining/serial_miner.h"
#include "tests/support/number_list.h"
#include "tools/generator/transaction_generator.h"

using apriori::containers::ItemsetList;
using apriori::containers::ItemsetStore;

using apriori::data::DenseMatrix;
using apriori::data::TransactionList;

using apriori::mining::CountingReceiver;
using apriori::mining::Design;
using apriori::mining::findDesign;
using apriori::mining::MineParams;
using apriori::mining::Miner;
using apriori::mining::mineSerial;

using apriori::tools::BasketConfig;
using apriori::tools::generateBaskets;
using apriori::tools::generateDenseSpread;
using apriori::tools::generateZipf;

namespace {

struct Shape {
  std::string name;
  std::function<void(std::ostream&)> write;
};

const Shape kShapes[] = {
    {"T10I4", [](std::ostream& o) { generateBaskets(BasketConfig{}, o); }},
    {"chess", [](std::ostream& o) { generateDenseSpread(3200, 75, 0.99, 0.30, 1, o); }},
    {"chess-low", [](std::ostream& o) { generateDenseSpread(3200, 75, 0.70, 0.10, 1, o); }},
    {"mushroom", [](std::ostream& o) { generateDenseSpread(8100, 120, 0.99, 0.05, 1, o); }},
    {"mushroom-low", [](std::ostream& o) { generateDenseSpread(8100, 120, 0.70, 0.02, 1, o); }},
    {"zipf", [](std::ostream& o) { generateZipf(88000, 16000, 10, 1.0, 1, o); }},
    {"dense-large", [](std::ostream& o) { generateDenseSpread(200000, 75, 0.99, 0.30, 1, o); }},
};

struct Case {
  std::string shape;
  double percent;      // of the transactions, rounded up
  std::int64_t count;  // a support in transactions instead, when above 0
  bool serial;         // time the serial miner beside it
};

const Case kCases[] = {
    {"T10I4", 1.0, 0, true},       {"T10I4", 0.5, 0, false},      {"T10I4", 0, 20, false},
    {"T10I4", 0, 12, false},       {"chess", 80, 0, true},        {"chess", 70, 0, true},
    {"chess-low", 20, 0, true},    {"mushroom", 80, 0, true},     {"mushroom", 70, 0, true},
    {"mushroom-low", 20, 0, true}, {"zipf", 0.1, 0, false},       {"zipf", 0, 10, false},
    {"zipf", 0, 6, false},         {"dense-large", 45, 0, false},
};

// Generated once, parsed by the real reader from memory.
const TransactionList& dataset(const std::string& shape) {
  static std::map<std::string, TransactionList> cache;
  auto it = cache.find(shape);
  if (it != cache.end()) return it->second;
  std::ostringstream text;
  for (const Shape& s : kShapes) {
    if (s.name == shape) s.write(text);
  }
  std::istringstream in(text.str());
  test_support::NumberListLoad load = test_support::readNumberList(in, shape);
  if (!load.list) throw std::runtime_error(load.error);
  return cache.emplace(shape, std::move(*load.list)).first->second;
}

const Design& vertical() { return *findDesign("vertical"); }

Miner& minerOf(const std::string& shape) {
  static std::map<std::string, std::unique_ptr<Miner>> cache;
  auto& slot = cache[shape];
  if (!slot) slot = vertical().prepare(dataset(shape), 1);
  return *slot;
}

std::int64_t minSupportOf(const Case& c) {
  if (c.count > 0) return c.count;
  return static_cast<std::int64_t>(
      std::ceil(c.percent / 100.0 * dataset(c.shape).numTransactions() - 1e-9));
}

std::string label(const Case& c) {
  std::ostringstream out;
  out << c.shape << '/';
  if (c.count > 0)
    out << c.count;
  else
    out << c.percent << '%';
  return out.str();
}

// Wall and process CPU seconds of one timed call.
struct Took {
  double wall = 1e30;
  double cpu = 1e30;
};

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <class Call>
Took timeOnce(Call call) {
  const double cpu = cpuSeconds();
  const auto wall = std::chrono::steady_clock::now();
  call();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
          cpuSeconds() - cpu};
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM"); 0 when unknown.
double statusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, key.size() + 1, key + ":") == 0)
      return std::stod(line.substr(key.size() + 1));
  }
  return 0;
}

// Resets the peak resident size to the present one (Linux 4.0 on).
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Fastest iteration of each vertical run, by label and threads.
std::map<std::pair<std::string, int>, Took> fastest;

void runLayout(benchmark::State& state, std::string shape) {
  const TransactionList& list = dataset(shape);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::unique_ptr<Miner> miner = vertical().prepare(list, 1);
    bytes = miner->bytes();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void runVertical(benchmark::State& state, Case c, int threads) {
  Miner& miner = minerOf(c.shape);
  MineParams params;
  params.minSupport = minSupportOf(c);
  params.threads = threads;
  Took best;
  std::uint64_t itemsets = 0;
  double peakKb = 0;
  for (auto _ : state) {
    CountingReceiver receiver;
    const double before = statusKb("VmRSS");
    resetPeak();
    const Took took = timeOnce([&] { miner.mine(params, receiver); });
    peakKb = std::max(peakKb, statusKb("VmHWM") - before);
    if (took.wall < best.wall) best = took;
    itemsets = receiver.total();
  }
  fastest[{label(c), threads}] = best;
  state.counters["itemsets"] = static_cast<double>(itemsets);
  state.counters["minMs"] = best.wall * 1e3;
  state.counters["cpuMs"] = best.cpu * 1e3;
  state.counters["peakMB"] = peakKb / 1024;
  const auto one = fastest.find({label(c), 1});
  if (threads > 1 && one != fastest.end()) state.counters["speedup"] = one->second.wall / best.wall;
}

void runSerial(benchmark::State& state, Case c) {
  const DenseMatrix matrix = DenseMatrix::fromList(dataset(c.shape));
  const int minSupport = static_cast<int>(minSupportOf(c));
  Took took;
  int itemsets = 0;
  for (auto _ : state) {
    ItemsetStore store;
    took = timeOnce([&] { mineSerial(matrix.rows(), matrix.dims(), minSupport, store); });
    itemsets = 0;
    for (int level = 1; level < store.bucketCount(); ++level) {
      ItemsetList list;
      store.getLevel(list, level);
      itemsets += list.size();
    }
  }
  state.counters["itemsets"] = itemsets;
  const auto one = fastest.find({label(c), 1});
  state.counters["cpuMs"] = took.cpu * 1e3;
  if (one != fastest.end()) state.counters["verticalX"] = took.cpu / one->second.cpu;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> laidOut;
  for (const Case& c : kCases) {
    if (std::find(laidOut.begin(), laidOut.end(), c.shape) == laidOut.end()) {
      laidOut.push_back(c.shape);
      benchmark::RegisterBenchmark(("layout/" + c.shape).c_str(), runLayout, c.shape)
          ->Unit(benchmark::kMillisecond);
    }
    for (int threads : {1, 2}) {
      benchmark::RegisterBenchmark(
          ("vertical/" + label(c) + "/threads:" + std::to_string(threads)).c_str(), runVertical, c,
          threads)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
    if (c.serial) {
      benchmark::RegisterBenchmark(("serial/" + label(c)).c_str(), runSerial, c)
          ->Iterations(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
