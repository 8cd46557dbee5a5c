// The independent checker against the mining it checks, on generated sets
// like the standard dense ones (412,038 and 1,122,923 itemsets), a sparse
// retail-like one (88,000 x 16,000, Zipf 1.0), and uniformly sparse ones with
// hundreds of thousands of frequent items and almost no frequent pair
// (100,000 and 200,000 rows of 10 items drawn from 500,000 and 1,000,000, at
// support 3: the checker once took time in the square of the frequent items
// there). For each set the result is mined once (setup) and written as
// itemset text in memory.
//
// Read/<set>     the text read into the packed table (items/s, bytes/s);
//                counter bytesPerItemset: the table's heap bytes an itemset.
// Check/<set>    the check of that table (target all), reading not timed.
// Ratio/<set>    mining (into a counting receiver, the layout prepared
//                beforehand) and reading plus checking, in turn in every
//                iteration so that a slow spell of the shared machine falls
//                on both; counters mine and check (median seconds) and
//                checkOverMine, their ratio: the target is a few times.
// The Closed and Maximal variants check the closed and maximal itemsets of
// the same sets (condensed from the full result), read not timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/verify.h"
#include "mining/collect.h"
#include "mining/designs/design.h"
#include "results/read/itemset_file.h"
#include "tests/support/itemset_text.h"
#include "tests/support/number_list.h"
#include "tools/generator/transaction_generator.h"

using apriori::containers::ItemsetTable;

using apriori::data::TransactionList;

using apriori::mining::autoDesign;
using apriori::mining::CountingReceiver;
using apriori::mining::Design;
using apriori::mining::FrequentItemsets;
using apriori::mining::MineParams;
using apriori::mining::Miner;
using apriori::mining::mineToResult;
using apriori::mining::ReportedItemsets;
using apriori::mining::Target;

using apriori::results::ItemsetFileRead;
using apriori::results::parseItemsets;

using apriori::check::checkItemsets;
using apriori::check::CheckOptions;
using apriori::check::CheckReport;
using apriori::check::formatCheckReport;

using apriori::tools::generateDenseSpread;
using apriori::tools::generateZipf;

namespace {

struct Set {
  const char* name;
  double support;  // a fraction of the transactions
  std::function<void(std::ostream&)> generate;
};

// `rows` rows of 10 distinct items drawn uniformly from `items`.
void generateUniform(int rows, int items, unsigned seed, std::ostream& out) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> item(0, items - 1);
  std::vector<int> row;
  for (int t = 0; t < rows; ++t) {
    row.clear();
    while (row.size() < 10) {
      const int next = item(random);
      if (std::find(row.begin(), row.end(), next) == row.end()) row.push_back(next);
    }
    for (std::size_t i = 0; i < row.size(); ++i) out << (i > 0 ? " " : "") << row[i];
    out << '\n';
  }
}

const Set kSets[] = {
    {"dense75", 0.27, [](std::ostream& out) { generateDenseSpread(3200, 75, 0.95, 0.05, 3, out); }},
    {"dense120", 0.03, [](std::ostream& out) { generateDenseSpread(8100, 120, 0.6, 0.0, 5, out); }},
    {"zipf", 20.0 / 88000, [](std::ostream& out) { generateZipf(88000, 16000, 10, 1.0, 1, out); }},
    {"uniform100k", 3.0 / 100000,
     [](std::ostream& out) { generateUniform(100000, 500000, 1, out); }},
    {"uniform200k", 3.0 / 200000,
     [](std::ostream& out) { generateUniform(200000, 1000000, 1, out); }},
};

struct Prepared {
  TransactionList data;
  std::int64_t minSupport = 1;
  const Design* design = nullptr;
  FrequentItemsets result;
  std::string text;
};

const Prepared& prepared(const Set& set) {
  static std::map<std::string, std::unique_ptr<Prepared>> cache;
  std::unique_ptr<Prepared>& slot = cache[set.name];
  if (slot) return *slot;
  slot = std::make_unique<Prepared>();
  std::stringstream file;
  set.generate(file);
  test_support::NumberListLoad load = test_support::readNumberList(file, set.name);
  if (!load.list) throw std::runtime_error(load.error);
  slot->data = std::move(*load.list);
  slot->minSupport = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(set.support * slot->data.numTransactions() + 1e-9));
  MineParams params;
  params.minSupport = slot->minSupport;
  slot->design = &autoDesign(slot->data, params);
  slot->result = mineToResult(*slot->design, slot->data, params);
  slot->text = test_support::formatItemsets(slot->result);
  return *slot;
}

ReportedItemsets readText(const Prepared& p, const std::string& text) {
  ReportedItemsets reported(p.data.numItems);
  const ItemsetFileRead read = parseItemsets(text, "bench", reported);
  if (!read.ok) throw std::runtime_error(read.error);
  return reported;
}

void BM_Read(benchmark::State& state, const Set& set) {
  const Prepared& p = prepared(set);
  double bytesPerItemset = 0;
  for (auto _ : state) {
    ReportedItemsets reported = readText(p, p.text);
    bytesPerItemset = static_cast<double>(reported.table().bytes()) /
                      static_cast<double>(std::max<std::size_t>(reported.table().size(), 1));
    benchmark::DoNotOptimize(reported.table().size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.result.total()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(p.text.size()));
  state.counters["itemsets"] = static_cast<double>(p.result.total());
  state.counters["bytesPerItemset"] = bytesPerItemset;
}

void checkOnce(benchmark::State& state, const Prepared& p, const std::string& text, Target target) {
  state.PauseTiming();
  ReportedItemsets reported = readText(p, text);
  state.ResumeTiming();
  CheckOptions options;
  options.target = target;
  const CheckReport report = checkItemsets(p.data, p.minSupport, reported, options);
  if (!report.pass) state.SkipWithError(formatCheckReport(report).c_str());
}

void BM_Check(benchmark::State& state, const Set& set) {
  const Prepared& p = prepared(set);
  for (auto _ : state) checkOnce(state, p, p.text, Target::all);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.result.total()));
}

// The closed or maximal itemsets of a full result: an itemset is dropped when
// a superset one item larger has the same support (closed) or is there at
// all (maximal), which suffices because the full result holds every level.
std::string condensedText(const Prepared& p, Target target) {
  ReportedItemsets all = readText(p, p.text);
  ItemsetTable& table = all.table();
  table.sort();
  std::string text;
  std::vector<int> items;
  std::vector<int> bigger;
  for (std::size_t k = 1; k < table.levels(); ++k) {
    const ItemsetTable::Level above = table.level(k + 1);
    std::vector<char> beaten(table.count(k), 0);
    for (std::size_t i = 0; i < above.count; ++i) {
      table.items(k + 1, i, bigger);
      for (std::size_t drop = 0; drop <= k; ++drop) {
        items = bigger;
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(drop));
        const std::optional<std::size_t> at = table.find(items);
        if (!at) continue;
        if (target == Target::maximal || table.support(k, *at) == table.support(k + 1, i)) {
          beaten[*at] = 1;
        }
      }
    }
    for (std::size_t i = 0; i < table.count(k); ++i) {
      if (beaten[i] != 0) continue;
      table.items(k, i, items);
      for (int item : items) text.append(std::to_string(item)).append(" ");
      text.append("(").append(std::to_string(table.support(k, i))).append(")\n");
    }
  }
  return text;
}

void BM_CheckTarget(benchmark::State& state, const Set& set, Target target) {
  const Prepared& p = prepared(set);
  static std::map<std::pair<std::string, int>, std::string> texts;
  std::string& text = texts[{set.name, static_cast<int>(target)}];
  if (text.empty()) text = condensedText(p, target);
  for (auto _ : state) checkOnce(state, p, text, target);
  state.counters["itemsets"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_Ratio(benchmark::State& state, const Set& set) {
  using Clock = std::chrono::steady_clock;
  const Prepared& p = prepared(set);
  std::unique_ptr<Miner> miner = p.design->prepare(p.data, 1);
  MineParams params;
  params.minSupport = p.minSupport;
  std::vector<double> mine;
  std::vector<double> check;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    CountingReceiver counted;
    miner->mine(params, counted);
    mine.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    ReportedItemsets reported = readText(p, p.text);
    const CheckReport report = checkItemsets(p.data, p.minSupport, reported);
    check.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (!report.pass) state.SkipWithError("the check failed");
  }
  state.counters["mine"] = median(mine);
  state.counters["check"] = median(check);
  state.counters["checkOverMine"] = median(check) / std::max(median(mine), 1e-9);
  state.SetLabel(std::string(p.design->name));
}

const bool kRegistered = [] {
  for (const Set& set : kSets) {
    const std::string name = set.name;
    benchmark::RegisterBenchmark(("Read/" + name).c_str(), BM_Read, set)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Check/" + name).c_str(), BM_Check, set)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Closed/" + name).c_str(), BM_CheckTarget, set, Target::closed)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Maximal/" + name).c_str(), BM_CheckTarget, set, Target::maximal)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Ratio/" + name).c_str(), BM_Ratio, set)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
