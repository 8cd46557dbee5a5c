// Checking a rule file against writing it, side by side in one run: the
// rules of generated data shaped like chess.dat (3,200 x 75, item densities
// 0.99 down to 0.30), mined once, at confidence 0.9.
//   Write/F  the rules generated from the frequent itemsets and written in
//            form F (text, csv, jsonl) to memory;
//   Check/F  that text read back and checked (apriori-mine --rules --check):
//            the frequent itemsets enumerated, every rule's supports looked
//            up, its measures recomputed, completeness.
// Counters: rules; MBps, the text checked per second; checkOverWrite, the
// median check time over the median write time (Ratio/F, both in this run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/verify_rules.h"
#include "data/output_file.h"
#include "data/transaction_list.h"
#include "mining/collect.h"
#include "mining/designs/design.h"
#include "mining/rules/frequent_source.h"
#include "mining/rules/rule_generator.h"
#include "results/read/rule_file.h"
#include "results/rule_writer.h"
#include "tests/support/number_list.h"
#include "tools/generator/transaction_generator.h"

using apriori::data::ItemLabels;
using apriori::data::OutputFile;
using apriori::data::TransactionList;

using apriori::mining::findDesign;
using apriori::mining::FrequentItemsetsSource;
using apriori::mining::generateRules;
using apriori::mining::MineParams;
using apriori::mining::mineToResult;
using apriori::mining::parseConfidence;
using apriori::mining::Rule;
using apriori::mining::RuleOptions;
using apriori::mining::RuleOutcome;
using apriori::mining::RuleStatus;

using apriori::results::OutputFormat;
using apriori::results::outputFormatName;
using apriori::results::parseRules;
using apriori::results::RuleFileRead;
using apriori::results::RuleWriter;

using apriori::check::RuleCheck;
using apriori::check::RuleCheckOptions;
using apriori::check::ValuePrecision;

using apriori::tools::generateDenseSpread;

namespace {

// The one input behind both sides of the comparison. Writing draws on `source` and `options`,
// checking on `data` and `minSupport`, so the fields have to describe the same mining run: a
// threshold changed for one side alone would make the check compare the rules against different
// frequent itemsets.
struct Prepared {
  TransactionList data;
  ItemLabels labels;
  std::int64_t minSupport = 0;
  std::unique_ptr<FrequentItemsetsSource> source;
  RuleOptions options;
};

// Built on the first call and shared by reference afterwards, so the data is generated and mined
// once per process. If a step throws, the static stays uninitialised and the next call tries
// again.
const Prepared& prepared() {
  static const Prepared p = [] {
    std::ostringstream text;
    generateDenseSpread(3200, 75, 0.99, 0.30, 1, text);
    std::istringstream in(text.str());
    test_support::NumberListLoad load = test_support::readNumberList(in, "chess-like");
    if (!load.list) throw std::runtime_error(load.error);
    Prepared q;
    q.data = std::move(*load.list);
    // The item count is read from `q.data`, since the loaded list has just been moved from.
    q.labels = ItemLabels::identity(q.data.numItems);
    // A fraction of the transactions turned into an absolute count, rounded up so that the
    // threshold is never below 57%: 3,200 transactions give 1,824.
    q.minSupport = static_cast<std::int64_t>(std::ceil(0.57 * q.data.numTransactions()));
    MineParams params;
    params.minSupport = q.minSupport;
    q.source = std::make_unique<FrequentItemsetsSource>(
        mineToResult(*findDesign("vertical"), q.data, params));
    std::string error;
    q.options.minConfidence = *parseConfidence("0.9", error);
    return q;
  }();
  return p;
}

// The rules written in `format` to a file in /tmp (as a run writes them),
// read back as text and the file removed.
std::string writeRules(OutputFormat format, std::uint64_t& rules) {
  const Prepared& p = prepared();
  const std::string path = "/tmp/rule_check_bench." + std::string(outputFormatName(format));
  OutputFile file;
  std::string error;
  if (!file.open(path, error)) throw std::runtime_error(error);
  RuleWriter writer(p.labels, format, p.data.numTransactions(), file);
  // The generator hands each rule to the writer through the callback, so no list of rules is built
  // up here.
  const RuleOutcome outcome = generateRules(*p.source, p.data.numTransactions(), p.options,
                                            [&](const Rule& rule) { writer.add(rule); });
  // `finish` runs only when the generation completed, and has to come before the file is read
  // back. If the generation itself stopped early, `error` adds no reason to the message.
  if (outcome.status != RuleStatus::complete || !writer.finish(error)) {
    throw std::runtime_error("cannot write the rules: " + error);
  }
  rules = outcome.written;
  // Binary mode keeps the bytes as written, so the parser sees exactly the file's contents.
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return text;
}

// The text is written once per format and then reused, which keeps the writing out of the timed
// loop of BM_Check. The returned reference stays valid when other formats are added, because
// inserting into a std::map does not move its elements.
const std::string& rulesText(OutputFormat format, std::uint64_t& rules) {
  static std::map<OutputFormat, std::pair<std::string, std::uint64_t>> cache;
  auto it = cache.find(format);
  if (it == cache.end()) {
    std::uint64_t count = 0;
    // A statement of its own, so that `count` is filled in before it is copied into the pair.
    std::string text = writeRules(format, count);
    it = cache.emplace(format, std::make_pair(std::move(text), count)).first;
  }
  rules = it->second.second;
  return it->second.first;
}

// Hands the checker the same confidence fraction the generator used, and the precision to expect
// of the values: six digits in the text form, round-trip values in csv and jsonl.
RuleCheckOptions checkOptions(OutputFormat format) {
  const Prepared& p = prepared();
  RuleCheckOptions options;
  options.minConfidence = {p.options.minConfidence.numerator, p.options.minConfidence.denominator,
                           p.options.minConfidence.text};
  options.precision =
      format == OutputFormat::text ? ValuePrecision::sixDigits : ValuePrecision::roundTrip;
  return options;
}

// The parser feeds the rules to a fresh RuleCheck, so no state carries over between iterations. A
// file that fails to parse returns false without `finish` being called.
bool checkOnce(OutputFormat format, const std::string& text) {
  const Prepared& p = prepared();
  const RuleCheckOptions options = checkOptions(format);
  RuleCheck check(p.data, p.minSupport, &p.labels, options);
  const RuleFileRead read = parseRules(text, "rules", format, &p.labels, check);
  return read.ok && check.finish().pass;
}

// The time covers all of writeRules: generating, writing, reading back and removing the file.
void BM_Write(benchmark::State& state, OutputFormat format) {
  std::uint64_t rules = 0;
  for (auto _ : state) benchmark::DoNotOptimize(writeRules(format, rules));
  state.counters["rules"] = static_cast<double>(rules);
}

void BM_Check(benchmark::State& state, OutputFormat format) {
  std::uint64_t rules = 0;
  const std::string& text = rulesText(format, rules);
  for (auto _ : state) {
    if (!checkOnce(format, text)) state.SkipWithError("the check failed");
  }
  state.counters["rules"] = static_cast<double>(rules);
  // The size of one text in units of 10^6 bytes, which the library multiplies by the iterations
  // and divides by the time: 50 MB checked in 0.5 s shows as 100.
  state.counters["MBps"] = benchmark::Counter(static_cast<double>(text.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// Sorts its own copy. An even count gives the upper of the two middle values (1, 2, 3, 4 gives 3),
// and no values give 0.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Each iteration writes and then checks that very text, so a slow spell of the machine tends to
// touch both sides, and the medians keep one outlier from deciding the ratio.
void BM_Ratio(benchmark::State& state, OutputFormat format) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> write;
  std::vector<double> check;
  for (auto _ : state) {
    std::uint64_t rules = 0;
    Clock::time_point start = Clock::now();
    const std::string text = writeRules(format, rules);
    write.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    // Restarted here so that storing the write time is not charged to the check.
    start = Clock::now();
    if (!checkOnce(format, text)) state.SkipWithError("the check failed");
    check.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["write"] = median(write);
  state.counters["check"] = median(check);
  // The floor keeps the division defined when the median write time is 0. A check of 1 s against a
  // write of 2 s gives 0.5.
  state.counters["checkOverWrite"] = median(check) / std::max(median(write), 1e-9);
}

// Initialising this constant registers the benchmarks before main runs; its value carries no
// information. Ratio is held at five iterations, so its medians are the third smallest of five
// times.
const bool kRegistered = [] {
  for (const OutputFormat format : {OutputFormat::text, OutputFormat::csv, OutputFormat::jsonl}) {
    const std::string name(outputFormatName(format));
    benchmark::RegisterBenchmark(("Write/" + name).c_str(), BM_Write, format)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Check/" + name).c_str(), BM_Check, format)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Ratio/" + name).c_str(), BM_Ratio, format)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
