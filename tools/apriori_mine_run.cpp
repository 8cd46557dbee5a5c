/*
 * Carries out one request from reading the input to the exit status. The transactions are loaded,
 * the support is resolved against their number, and then either a given itemset file is checked or
 * the design's layout is built, mined, optionally verified and written. Sparse item numbers are
 * replaced by ranks before mining or checking, and the mined result gets the original numbers back
 * just before it is written. Each stage returns early with its own status on failure, and large
 * structures are released once no later stage needs them.
 */
#include "tools/apriori_mine_run.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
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

// Seconds for each stage, filled in as runMine proceeds; a stage not reached keeps its initial
// value.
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
  // The design's name is a string view without a promised end mark, so its length is passed for
  // %.*s. Megabytes are decimal here: 2,500,000 bytes print as 2.5 MB.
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

// Items renumbered for mining are shown and read by their own numbers.
std::optional<ItemLabels> labelsOf(const ItemNumbers& numbers) {
  if (numbers.original.empty()) return std::nullopt;
  return ItemLabels::numbers({numbers.original.begin(), numbers.original.end()});
}

// Checks an itemset file written by any tool against the transactions.
int checkResultFile(const std::string& path, TransactionList& data, std::int64_t minSupport) {
  // From here on data holds ranks, while the file to check holds original numbers; the labels
  // translate between them. They are declared before reported, which receives a pointer to them,
  // and so outlive it.
  const ItemNumbers numbers = compactSparseItems(data);
  const std::optional<ItemLabels> labels = labelsOf(numbers);
  ReportedItemsets reported(data.numItems, labels ? &*labels : nullptr);
  const ItemsetFileRead read = readItemsetFile(path, reported);
  if (!read.ok) {
    fail(read.error);
    return kExitFailure;
  }
  const CheckReport report = checkItemsets(data, minSupport, reported);
  std::cerr << formatCheckReport(report);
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
  // Has to follow the load, since a percentage depends on the number of transactions: 50% of 150
  // gives 75.
  const std::optional<std::int64_t> minSupport =
      resolveSupport(r.support, data.numTransactions(), inputName(r.input), error);
  if (!minSupport) {
    fail(error);
    return kExitBadSupport;
  }
  // Leaves before the output is opened, so a check never touches the destination.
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
  // The receiver collects the itemsets in memory, and the mining time includes taking the result
  // out of it.
  layout->mine(params, receiver);
  FrequentItemsets result = receiver.result();
  times.mining = secondsSince(start);
  // Frees the layout before verification and writing, which work from the result alone or with the
  // transactions.
  layout.reset();

  std::string verdict;
  if (r.verify) {
    start = Clock::now();
    const std::optional<ItemLabels> labels = labelsOf(numbers);
    // Verification must precede restoreItemNumbers: result and data both still use ranks here, and
    // would not match otherwise.
    ReportedItemsets reported = reportedOf(result, data.numItems, labels ? &*labels : nullptr);
    const CheckReport report = checkItemsets(data, *minSupport, reported);
    times.verification = secondsSince(start);
    verdict = formatCheckReport(report);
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
  // A verified run reports its times even without --times.
  if (r.verify || r.times) std::cerr << describeTimes(times, r);
  return kExitOk;
}
