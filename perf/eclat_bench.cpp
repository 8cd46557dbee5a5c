// The eclat design against today's vertical design, mining into a
// CountingReceiver (counts per size and a fingerprint; no text is formatted),
// preparing the data untimed.
//
// Mine/<design>/<set>/threads:N   one mining (run with --benchmark_repetitions=5
//                                 and read the medians)
// Bare/eclat/<set>/threads:N      the same into a receiver that only counts
//                                 itemsets: the search alone, without the
//                                 CountingReceiver's fingerprint of every itemset
// Forms/<form>/<set>/idCost:N      eclat on 1 thread with every class forced to one
//                                 form (diffsets on dense sets only), and the
//                                 rule of eclat/sets.h ("automatic") with the
//                                 cost of a list id at N words (0: kIdCost)
// File/eclat/<set>/threads:N      end to end into a new file (the itemset
//                                 writer, text): on several threads the
//                                 first part streamed and the others recorded,
//                                 then written at their offsets by every thread;
//                                 counters: MB written, recorded (1: two
//                                 passes), ranges, recordMB (the records'
//                                 memory), walkSpread and writeSpread (the
//                                 busiest thread's CPU over the mean)
// Speedup/eclat/<set>             1 and 2 threads in turn, five rounds, the order
//                                 swapped each round: t1, t2 (median seconds),
//                                 speedup = t1 / t2 (minSpeedup of the fastest
//                                 runs), cpu2/cpu1 (process CPU seconds) and
//                                 machineSpeedup, the same ratio for a loop that
//                                 needs only the cores: what the machine allowed;
//                                 split, both threads' walking CPU time over the
//                                 busier one's: what the division of the work
//                                 allows on two free cores (2 at best)
//
// Sets: chess.dat and mushroom.dat from $APRIORI_DATA (default
// /work/shared/data; skipped when missing) at the supports of the targets;
// t100k, gen-transactions -t 100000 (baskets of 10 of 1,000 items), and
// zipf88k, gen-transactions -t 88000 -i 16000 --zipf 1.0, each at two
// supports giving 100,000 to 300,000 itemsets. Every run's fingerprint is
// checked against eclat's first.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/item_labels.h"
#include "data/output_file.h"
#include "mining/collect.h"
#include "mining/designs/design.h"
#include "mining/designs/eclat/eclat.h"
#include "results/itemset_writer.h"
#include "tests/support/number_list.h"
#include "tools/generator/transaction_generator.h"

using apriori::data::ItemLabels;
using apriori::data::OutputFile;
using apriori::data::TransactionList;

using apriori::mining::CountingReceiver;
using apriori::mining::EclatData;
using apriori::mining::EclatForm;
using apriori::mining::EclatOptions;
using apriori::mining::EclatTrace;
using apriori::mining::findDesign;
using apriori::mining::formName;
using apriori::mining::ItemsetReceiver;
using apriori::mining::MineParams;
using apriori::mining::Miner;
using apriori::mining::prepareEclat;

using apriori::results::ItemsetWriter;
using apriori::results::OutputFormat;

using apriori::tools::BasketConfig;
using apriori::tools::generateBaskets;
using apriori::tools::generateDenseSpread;
using apriori::tools::generateZipf;

namespace {

struct Set {
  const char* name;
  const char* data;  // a file under $APRIORI_DATA, or a generated set's name
  std::int64_t support;
  // Forced diffsets start from every item's complement: on sparse data that
  // is N ids an item, gigabytes and hours, so they are run on dense sets only.
  bool dense = false;
};

const Set kSets[] = {
    {"chess-1600", "chess.dat", 1600, true},
    {"chess-1200", "chess.dat", 1200, true},
    {"mushroom-406", "mushroom.dat", 406, true},
    {"mushroom-200", "mushroom.dat", 200, true},
    {"t100k-20", "t100k", 20},
    {"t100k-12", "t100k", 12},
    {"zipf88k-10", "zipf88k", 10},
    {"zipf88k-6", "zipf88k", 6},
    {"dense50k-30000", "dense50k", 30000, true},
    // Small outputs, where the choice of `auto` matters least.
    {"chess-2900", "chess.dat", 2900, true},
    {"t100k-1000", "t100k", 1000},
    {"t100k-500", "t100k", 500},
    {"t100k-200", "t100k", 200},
    {"t100k-100", "t100k", 100},
    {"zipf88k-200", "zipf88k", 200},
    {"zipf88k-50", "zipf88k", 50},
};

std::string dataDir() {
  const char* dir = std::getenv("APRIORI_DATA");
  return dir != nullptr ? dir : "/work/shared/data";
}

// The sets of the layout's and the sparse benchmarks, as gen-transactions
// writes them: retail, -t 88162 -i 16470 --zipf 0.8 -T 10 -s 3 (a stand-in
// for the retail set); t2m, -t 2000000 -i 1000 (84 MB of text); t100k42,
// -t 100000 -i 1000 -s 42; zipf42, -t 88000 -i 16000 --zipf 1.0 -s 42.
bool generateLayoutSet(const std::string& name, test_support::NumberListLoad& loaded) {
  std::stringstream text;
  if (name == "retail") {
    generateZipf(88162, 16470, 10.0, 0.8, 3, text);
  } else if (name == "t2m" || name == "t100k42") {
    BasketConfig config;
    config.numTransactions = name == "t2m" ? 2000000 : 100000;
    config.seed = name == "t2m" ? 1 : 42;
    generateBaskets(config, text);
  } else if (name == "zipf42") {
    generateZipf(88000, 16000, 10.0, 1.0, 42, text);
  } else {
    return false;
  }
  loaded = test_support::readNumberList(text, name);
  return true;
}

// Loaded or generated once per data set; null when a file is missing.
const TransactionList* load(const std::string& name) {
  static std::map<std::string, std::unique_ptr<TransactionList>> cache;
  auto [it, fresh] = cache.try_emplace(name);
  if (!fresh) return it->second.get();
  test_support::NumberListLoad loaded;
  if (name == "t100k" || name == "zipf88k" || name == "dense50k") {
    std::stringstream text;
    if (name == "t100k")
      generateBaskets(BasketConfig{}, text);
    else if (name == "dense50k")
      generateDenseSpread(50000, 80, 0.99, 0.3, 3, text);
    else
      generateZipf(88000, 16000, 10.0, 1.0, 1, text);
    loaded = test_support::readNumberList(text, name);
  } else if (generateLayoutSet(name, loaded)) {
  } else {
    loaded = test_support::loadNumberList(dataDir() + "/" + name);
  }
  if (loaded.list) it->second = std::make_unique<TransactionList>(std::move(*loaded.list));
  return it->second.get();
}

// The number of itemsets, and nothing else.
class BareReceiver : public ItemsetReceiver {
 public:
  struct Tally final : Part {
    std::uint64_t count = 0;
    void add(std::span<const int>, std::int64_t) override { ++count; }
  };
  Part& first() override { return tallies_.front(); }
  std::vector<Part*> split(Part&, std::size_t n) override {
    const std::lock_guard lock(mutex_);
    std::vector<Part*> parts;
    for (std::size_t i = 0; i < n; ++i) parts.push_back(&tallies_.emplace_back());
    return parts;
  }
  void close(Part&) override {}
  std::uint64_t total() const {
    std::uint64_t n = 0;
    for (const Tally& tally : tallies_) n += tally.count;
    return n;
  }

 private:
  std::mutex mutex_;
  std::deque<Tally> tallies_{1};
};

MineParams paramsOf(const Set& set, int threads) {
  MineParams params;
  params.minSupport = set.support;
  params.threads = threads;
  return params;
}

// The fingerprint every run of a set must give (eclat's, on 1 thread).
std::uint64_t expectedPrint(const Set& set, const TransactionList& data) {
  static std::map<std::string, std::uint64_t> prints;
  auto [it, fresh] = prints.try_emplace(set.name);
  if (fresh) {
    CountingReceiver counts;
    prepareEclat(data, 1)->mine(paramsOf(set, 1), counts);
    it->second = counts.fingerprint();
  }
  return it->second;
}

void mineOnce(benchmark::State& state, const std::string& design, const Set& set) {
  const TransactionList* data = load(set.data);
  if (data == nullptr) return state.SkipWithError("data set not found; set APRIORI_DATA");
  const int threads = static_cast<int>(state.range(0));
  const std::unique_ptr<Miner> miner = findDesign(design)->prepare(*data, threads);
  const std::uint64_t expected = expectedPrint(set, *data);
  std::uint64_t itemsets = 0;
  for (auto _ : state) {
    CountingReceiver counts;
    miner->mine(paramsOf(set, threads), counts);
    state.PauseTiming();
    itemsets = counts.total();
    if (counts.fingerprint() != expected) state.SkipWithError("itemsets differ from eclat's");
    state.ResumeTiming();
  }
  state.counters["itemsets"] = static_cast<double>(itemsets);
  state.counters["preparedMB"] = static_cast<double>(miner->bytes()) / 1e6;
  state.SetLabel(miner->choices());
}

void mineBare(benchmark::State& state, const Set& set) {
  const TransactionList* data = load(set.data);
  if (data == nullptr) return state.SkipWithError("data set not found; set APRIORI_DATA");
  const int threads = static_cast<int>(state.range(0));
  const EclatData prepared(*data);
  EclatTrace trace;
  std::uint64_t itemsets = 0;
  for (auto _ : state) {
    BareReceiver bare;
    prepared.mine(paramsOf(set, threads), bare, {}, &trace);
    itemsets = bare.total();
  }
  state.counters["itemsets"] = static_cast<double>(itemsets);
  state.counters["nodes"] = static_cast<double>(trace.nodes);
  state.counters["arenaMB"] = static_cast<double>(trace.arenaBytes) / 1e6;
}

// The busiest thread's share over the mean; 0 without figures.
double spread(const std::vector<double>& seconds) {
  if (seconds.empty()) return 0;
  double all = 0, most = 0;
  for (double s : seconds) {
    all += s;
    most = std::max(most, s);
  }
  return all > 0 ? most * static_cast<double>(seconds.size()) / all : 0;
}

void mineToFile(benchmark::State& state, const Set& set) {
  const TransactionList* data = load(set.data);
  if (data == nullptr) return state.SkipWithError("data set not found; set APRIORI_DATA");
  const int threads = static_cast<int>(state.range(0));
  const EclatData prepared(*data);
  const ItemLabels labels = ItemLabels::identity(data->numItems);
  char folder[] = "/tmp/eclat-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return state.SkipWithError("cannot make a temporary folder");
  const std::string path = std::string(folder) + "/itemsets.txt";
  EclatTrace trace;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ::unlink(path.c_str());  // a new file each time, as the figures in docs/speed.md
    state.ResumeTiming();
    OutputFile file;
    std::string error;
    if (!file.open(path, error)) return state.SkipWithError(error.c_str());
    ItemsetWriter writer(labels, OutputFormat::text, data->numTransactions(), file);
    prepared.mine(paramsOf(set, threads), writer, {}, &trace);
    if (!writer.finish(error)) return state.SkipWithError(error.c_str());
    bytes = writer.bytes();
  }
  ::unlink(path.c_str());
  ::rmdir(folder);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["recorded"] = trace.recorded ? 1 : 0;
  state.counters["ranges"] = static_cast<double>(trace.ranges);
  state.counters["recordMB"] = static_cast<double>(trace.recordBytes) / 1e6;
  state.counters["walkSpread"] = spread(trace.busySeconds);
  state.counters["writeSpread"] = spread(trace.writeSeconds);
}

void mineForm(benchmark::State& state, EclatForm form, const Set& set) {
  const TransactionList* data = load(set.data);
  if (data == nullptr) return state.SkipWithError("data set not found; set APRIORI_DATA");
  const EclatData prepared(*data);
  EclatOptions options;
  options.form = form;
  if (state.range(0) > 0) options.idCost = static_cast<std::uint32_t>(state.range(0));
  EclatTrace trace;
  for (auto _ : state) {
    BareReceiver bare;
    prepared.mine(paramsOf(set, 1), bare, options, &trace);
  }
  const auto& by = trace.classes.byForm;
  state.counters["bitsetClasses"] = static_cast<double>(by[static_cast<int>(EclatForm::bitsets)]);
  state.counters["tidClasses"] = static_cast<double>(by[static_cast<int>(EclatForm::tidLists)]);
  state.counters["diffClasses"] = static_cast<double>(by[static_cast<int>(EclatForm::diffsets)]);
  state.counters["arenaMB"] = static_cast<double>(trace.arenaBytes) / 1e6;
}

double seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Work that needs nothing but the cores: what 2 threads can gain right now.
void calibrationWork(int threads) {
  std::uint64_t total = 0;
#pragma omp parallel for num_threads(threads) schedule(static) reduction(+ : total)
  for (int block = 0; block < 32; ++block) {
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

void speedup(benchmark::State& state, const Set& set) {
  const TransactionList* data = load(set.data);
  if (data == nullptr) return state.SkipWithError("data set not found; set APRIORI_DATA");
  const EclatData prepared(*data);
  const std::uint64_t expected = expectedPrint(set, *data);
  std::vector<double> wall[2], cpu[2], machine[2], split;
  bool oneFirst = true;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      const int threads = (pass == 0) == oneFirst ? 1 : 2;
      CountingReceiver counts;
      EclatTrace trace;
      const double cpuStart = processCpuSeconds();
      wall[threads - 1].push_back(
          seconds([&] { prepared.mine(paramsOf(set, threads), counts, {}, &trace); }));
      cpu[threads - 1].push_back(processCpuSeconds() - cpuStart);
      if (threads == 2) {
        const double most = *std::max_element(trace.busySeconds.begin(), trace.busySeconds.end());
        double all = 0;
        for (double busy : trace.busySeconds) all += busy;
        split.push_back(most > 0 ? all / most : 1);
      }
      if (counts.fingerprint() != expected) return state.SkipWithError("itemsets differ");
      machine[threads - 1].push_back(seconds([&] { calibrationWork(threads); }));
    }
    oneFirst = !oneFirst;
  }
  state.counters["t1"] = median(wall[0]);
  state.counters["t2"] = median(wall[1]);
  state.counters["speedup"] = median(wall[0]) / median(wall[1]);
  state.counters["minSpeedup"] = *std::min_element(wall[0].begin(), wall[0].end()) /
                                 *std::min_element(wall[1].begin(), wall[1].end());
  // CPU seconds of 2 threads over those of 1: near 1 when the second thread
  // adds no work of its own (tasks, copies, waiting).
  state.counters["cpu2/cpu1"] = median(cpu[1]) / median(cpu[0]);
  state.counters["machineSpeedup"] = median(machine[0]) / median(machine[1]);
  // The work of the 2 threads over that of the busier one: the speed-up the
  // division of the work allows on two free cores (2 at best).
  state.counters["split"] = median(split);
}

// The layout's and the sparse benchmarks' sets (generateLayoutSet).
const Set kLayoutSets[] = {
    {"t2m-1000", "t2m", 1000},
    {"retail-20", "retail", 20},
    {"retail-10", "retail", 10},
    {"t100k42-12", "t100k42", 12},
    {"zipf42-10", "zipf42", 10},
    {"chess-1200", "chess.dat", 1200},
    {"mushroom-200", "mushroom.dat", 200},
};

// EclatData's constructor alone: the layout on N threads.
void layout(benchmark::State& state, const Set& set) {
  const TransactionList* data = load(set.data);
  if (data == nullptr) return state.SkipWithError("data set not found; set APRIORI_DATA");
  const int threads = static_cast<int>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const EclatData prepared(*data, threads);
    bytes = prepared.bytes();
  }
  state.counters["cells"] = static_cast<double>(data->items.size());
  state.counters["preparedMB"] = static_cast<double>(bytes) / 1e6;
}

// The mining alone (a receiver that only counts), on one thread, with each
// of the ways the root's children may fill their sets, in turn in every
// round (the first one's order swapped each round): median milliseconds of
// each. buckets: the root's children deliver into buckets (the default);
// hits: they record what they met and fill from that; pairs off: no
// triangle of pair counts at the root.
void ideas(benchmark::State& state, const Set& set) {
  const TransactionList* data = load(set.data);
  if (data == nullptr) return state.SkipWithError("data set not found; set APRIORI_DATA");
  const EclatData prepared(*data);
  struct Variant {
    const char* name;
    EclatOptions options;
  };
  std::vector<Variant> variants(3);
  variants[0].name = "buckets";
  variants[1].name = "hits";
  variants[1].options.buckets = false;
  variants[2].name = "pairsOff";
  variants[2].options.rootPairs = false;
  std::vector<std::vector<double>> times(variants.size());
  std::uint64_t expected = 0;
  bool reverse = false;
  for (auto _ : state) {
    for (std::size_t k = 0; k < variants.size(); ++k) {
      const std::size_t v = reverse ? variants.size() - 1 - k : k;
      BareReceiver bare;
      times[v].push_back(
          seconds([&] { prepared.mine(paramsOf(set, 1), bare, variants[v].options); }));
      if (expected == 0) expected = bare.total();
      if (bare.total() != expected) return state.SkipWithError("itemsets differ");
    }
    reverse = !reverse;
  }
  for (std::size_t v = 0; v < variants.size(); ++v)
    state.counters[variants[v].name] = median(times[v]) * 1e3;
  state.counters["itemsets"] = static_cast<double>(expected);
}

}  // namespace

int main(int argc, char** argv) {
  std::set<std::string> laidOut;
  for (const Set& set : kLayoutSets) {
    if (laidOut.insert(set.data).second)
      benchmark::RegisterBenchmark((std::string("Layout/") + set.data).c_str(), layout, set)
          ->ArgName("threads")
          ->Arg(1)
          ->Arg(2)
          ->Arg(4)
          ->Arg(8)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("Ideas/") + set.name).c_str(), ideas, set)
        ->Iterations(7)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("Bare/eclat/") + set.name).c_str(), mineBare, set)
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(8)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }
  for (const Set& set : kSets) {
    for (const char* design : {"eclat", "vertical"}) {
      benchmark::RegisterBenchmark(
          (std::string("Mine/") + design + "/" + set.name).c_str(),
          [design](benchmark::State& state, const Set& s) { mineOnce(state, design, s); }, set)
          ->ArgName("threads")
          ->Arg(1)
          ->Arg(2)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1);
    }
    benchmark::RegisterBenchmark((std::string("Bare/eclat/") + set.name).c_str(), mineBare, set)
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    for (EclatForm form :
         {EclatForm::automatic, EclatForm::bitsets, EclatForm::tidLists, EclatForm::diffsets}) {
      if (form == EclatForm::diffsets && !set.dense) continue;
      std::string name = formName(form);
      std::replace(name.begin(), name.end(), ' ', '-');
      auto* forms = benchmark::RegisterBenchmark(("Forms/" + name + "/" + set.name).c_str(),
                                                 mineForm, form, set)
                        ->ArgName("idCost")
                        ->Arg(0);
      if (form == EclatForm::automatic) forms->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Arg(32);
      forms->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    }
    benchmark::RegisterBenchmark((std::string("File/eclat/") + set.name).c_str(), mineToFile, set)
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(2)
        ->Arg(8)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark((std::string("Speedup/eclat/") + set.name).c_str(), speedup, set)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
