#include "tools/apriori_mine_run.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string_view>
#include <utility>

#include "data/output_file.h"
#include "mining/check/verify.h"
#include "mining/collect.h"
#include "results/itemset_file.h"
#include "tools/apriori_mine_items.h"

namespace {

using Clock = std::chrono::steady_clock;

void fail(const std::string& message) { std::cerr << "apriori-mine: " << message << '\n'; }

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Times {
  double load = 0;
  double layout = 0;
  std::size_t layoutBytes = 0;
  double mining = 0;
  double verification = -1;  // not run
  double write = 0;
};

std::string describeTimes(const Times& t, const MineRequest& r) {
  char line[320];
  std::snprintf(line, sizeof line,
                "times: load %.3f s, layout %.3f s (%.*s, %.1f MB), mining %.3f s on %d thread%s",
                t.load, t.layout, static_cast<int>(r.design->name.size()), r.design->name.data(),
                static_cast<double>(t.layoutBytes) / 1e6, t.mining, r.threads,
                r.threads == 1 ? "" : "s");
  std::string text = line;
  if (t.verification >= 0) {
    std::snprintf(line, sizeof line, ", verification %.3f s", t.verification);
    text += line;
  }
  std::snprintf(line, sizeof line, ", write %.3f s\n", t.write);
  return text + line;
}

// Said under a FAIL found on renumbered items.
constexpr const char* kRenumberedNote =
    "  (checked with the items renumbered: the items of the transactions from 0 in ascending "
    "order, then the items they lack; the line numbers are those of the file)\n";

// Checks an itemset file written by any tool against the transactions.
int checkResultFile(const std::string& path, TransactionList& data, std::int64_t minSupport) {
  ItemsetFileRead read = loadItemsetFile(path);
  if (!read.itemsets) {
    fail(read.error);
    return kExitFailure;
  }
  const int numItems = data.numItems;
  const ItemNumbers numbers = compactSparseItems(data);
  renumberReported(*read.itemsets, numbers, numItems, data);
  const CheckReport report = checkItemsets(data, minSupport, *read.itemsets);
  std::cerr << formatCheckReport(report);
  if (!report.pass && !numbers.original.empty()) std::cerr << kRenumberedNote;
  return report.pass ? kExitOk : kExitFailure;
}

}  // namespace

int runMine(const MineRequest& r) {
  Times times;
  Clock::time_point start = Clock::now();
  TransactionListLoad load = readMineInput(r.input, r.stated);
  if (!load.list) {
    fail(load.error);
    return kExitFailure;
  }
  TransactionList data = std::move(*load.list);
  load.list.reset();
  times.load = secondsSince(start);

  std::string error;
  const std::optional<std::int64_t> minSupport =
      resolveSupport(r.support, data.numTransactions(), inputName(r.input), error);
  if (!minSupport) {
    fail(error);
    return kExitBadSupport;
  }
  if (r.check) return checkResultFile(*r.check, data, *minSupport);
  start = Clock::now();
  const ItemNumbers numbers = compactSparseItems(data);
  times.load += secondsSince(start);

  // Opened before mining, so that an unwritable destination fails at once.
  OutputFile output;
  if (!output.open(r.output, error)) {
    fail(error);
    return kExitFailure;
  }

  start = Clock::now();
  std::unique_ptr<Miner> layout = r.design->prepare(data, r.threads);
  times.layout = secondsSince(start);
  times.layoutBytes = layout->bytes();
  // Only the checker needs the transactions again: give their memory back.
  if (!r.verify) data = TransactionList();

  start = Clock::now();
  CollectingReceiver receiver;
  MineParams params;
  params.minSupport = *minSupport;
  params.threads = r.threads;
  layout->mine(params, receiver);
  FrequentItemsets result = receiver.result();
  times.mining = secondsSince(start);
  layout.reset();

  std::string verdict;
  if (r.verify) {
    start = Clock::now();
    const CheckReport report = checkItemsets(data, *minSupport, toReported(result));
    times.verification = secondsSince(start);
    verdict = formatCheckReport(report);
    if (!report.pass && !numbers.original.empty()) verdict += kRenumberedNote;
    if (!report.pass) {
      // A wrong result is not written: the older output stays.
      output.discard();
      std::cerr << verdict << describeTimes(times, r);
      return kExitFailure;
    }
  }

  start = Clock::now();
  restoreItemNumbers(result, numbers);
  writeItemsets(result, [&](std::string_view chunk) { return output.write(chunk); });
  // The commit reports any write that failed.
  if (!output.commit(error)) {
    fail(error);
    return kExitFailure;
  }
  times.write = secondsSince(start);
  // The verdict comes last, after the itemsets it vouches for are written.
  std::cerr << verdict;
  if (r.verify || r.times) std::cerr << describeTimes(times, r);
  return kExitOk;
}
