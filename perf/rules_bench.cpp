// Association rules from about a million frequent itemsets, one thread.
// The itemsets come from generated dense data shaped like the classic sets
// (item densities falling linearly), mined once with the vertical design:
//   chess     3,200 x 75, densities 0.99 down to 0.30
//   mushroom  8,100 x 120, densities 0.99 down to 0.05
// Cases: minimum confidences from 1 down to 0.8 with consequents of any size
// (tens of millions of rules at 0.8), 0.9 and 0.5 with one-item consequents,
// and --top 1000 by lift at 0.9.
//
// Beside them, `lookups` does only what any generator must at least do: for
// each itemset Z of k >= 2 items, the k support lookups of its (k-1)-subsets
// (the antecedents of its one-item rules), in one batch as the generator
// asks for them. lookupX = rules time / lookups time, both in this run.
//
// Counters: itemsets; rules (meeting the thresholds; with --top, before the
// top is taken); msPerMillion, the fastest iteration's time per million
// frequent itemsets (the target is 1,000 ms or less); nsPerRule. Times are
// the CPU time of the one thread (the machine may be shared).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/transaction_list.h"
#include "mining/collect.h"
#include "mining/designs/design.h"
#include "mining/rules/frequent_source.h"
#include "mining/rules/rule_generator.h"
#include "tests/support/number_list.h"
#include "tools/generator/transaction_generator.h"

using apriori::mining::findDesign;
using apriori::mining::FrequentItemsetsSource;
using apriori::mining::generateRules;
using apriori::mining::Measure;
using apriori::mining::MineParams;
using apriori::mining::mineToResult;
using apriori::mining::parseConfidence;
using apriori::mining::Rule;
using apriori::mining::RuleOptions;
using apriori::mining::RuleOutcome;
using apriori::mining::RuleStatus;
using apriori::mining::TopRequest;

using apriori::tools::generateDenseSpread;

namespace {

struct Shape {
  std::string name;
  std::function<void(std::ostream&)> write;
  double percent;  // minimum support
};

const Shape kShapes[] = {
    {"chess", [](std::ostream& o) { generateDenseSpread(3200, 75, 0.99, 0.30, 1, o); }, 42},
    {"mushroom", [](std::ostream& o) { generateDenseSpread(8100, 120, 0.99, 0.05, 1, o); }, 47},
};

struct Mined {
  std::int64_t transactions = 0;
  std::unique_ptr<FrequentItemsetsSource> source;
};

// Generated, parsed and mined once per shape.
const Mined& mined(const Shape& shape) {
  static std::map<std::string, Mined> cache;
  auto it = cache.find(shape.name);
  if (it != cache.end()) return it->second;
  std::ostringstream text;
  shape.write(text);
  std::istringstream in(text.str());
  test_support::NumberListLoad load = test_support::readNumberList(in, shape.name);
  if (!load.list) throw std::runtime_error(load.error);
  MineParams params;
  params.minSupport = static_cast<std::int64_t>(
      std::ceil(shape.percent / 100.0 * load.list->numTransactions() - 1e-9));
  params.threads = 2;
  Mined m;
  m.transactions = load.list->numTransactions();
  m.source = std::make_unique<FrequentItemsetsSource>(
      mineToResult(*findDesign("vertical"), *load.list, params));
  return cache.emplace(shape.name, std::move(m)).first->second;
}

// CPU seconds of the calling thread: the work here runs on one thread, and
// the machine may be shared, where wall time would count other programs.
double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::map<std::string, double> lookupSeconds;  // by shape

void setCounters(benchmark::State& state, const Mined& m, double seconds, std::uint64_t rules) {
  const double itemsets = static_cast<double>(m.source->itemsets().total());
  state.counters["itemsets"] = itemsets;
  state.counters["rules"] = static_cast<double>(rules);
  state.counters["msPerMillion"] = seconds * 1e3 / (itemsets / 1e6);
  if (rules > 0) state.counters["nsPerRule"] = seconds * 1e9 / static_cast<double>(rules);
}

void runLookups(benchmark::State& state, const Shape* shape) {
  const Mined& m = mined(*shape);
  std::vector<int> subsets;
  std::vector<std::int64_t> supports;
  double best = 1e30;
  for (auto _ : state) {
    const double start = threadSeconds();
    std::int64_t sum = 0;
    m.source->forEach([&](std::span<const int> z, std::int64_t) {
      if (z.size() < 2) return;
      subsets.clear();
      for (std::size_t skip = 0; skip < z.size(); ++skip) {
        for (std::size_t i = 0; i < z.size(); ++i) {
          if (i != skip) subsets.push_back(z[i]);
        }
      }
      supports.resize(z.size());
      m.source->supports(subsets, z.size() - 1, supports);
      for (std::int64_t s : supports) sum += s;
    });
    benchmark::DoNotOptimize(sum);
    best = std::min(best, threadSeconds() - start);
  }
  lookupSeconds[shape->name] = best;
  setCounters(state, m, best, 0);
}

struct Case {
  const char* confidence;
  bool single;
  bool top;
};

const Case kCases[] = {
    {"1", false, false},  {"0.95", false, false}, {"0.9", false, false}, {"0.8", false, false},
    {"0.9", true, false}, {"0.5", true, false},   {"0.9", false, true},
};

void runRules(benchmark::State& state, const Shape* shape, Case c) {
  const Mined& m = mined(*shape);
  std::string error;
  RuleOptions options;
  options.minConfidence = *parseConfidence(c.confidence, error);
  options.singleConsequent = c.single;
  if (c.top) options.top = TopRequest{1000, Measure::lift};
  RuleOutcome outcome;
  double best = 1e30;
  for (auto _ : state) {
    std::int64_t sum = 0;
    const double start = threadSeconds();
    outcome = generateRules(*m.source, m.transactions, options, [&](const Rule& r) {
      sum += r.antecedentSupport + r.consequentSupport +
             static_cast<std::int64_t>(r.consequent.size());
    });
    best = std::min(best, threadSeconds() - start);
    benchmark::DoNotOptimize(sum);
    if (outcome.status != RuleStatus::complete) state.SkipWithError(outcome.message.c_str());
  }
  setCounters(state, m, best, c.top ? outcome.matching : outcome.written);
  const auto lookups = lookupSeconds.find(shape->name);
  if (lookups != lookupSeconds.end()) state.counters["lookupX"] = best / lookups->second;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const Shape& shape : kShapes) {
    const std::string prefix = shape.name + "/";
    benchmark::RegisterBenchmark((prefix + "lookups").c_str(), runLookups, &shape)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    for (const Case& c : kCases) {
      const std::string name = prefix + "confidence:" + c.confidence + (c.single ? "/single" : "") +
                               (c.top ? "/top1000-lift" : "");
      benchmark::RegisterBenchmark(name.c_str(), runRules, &shape, c)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
