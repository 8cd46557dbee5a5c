#include "pipeline/results_out.h"

#include <cstdio>

#include "data/output_file.h"
#include "mining/check/verify.h"
#include "mining/collect.h"
#include "mining/designs/level_delivery.h"
#include "pipeline/reported_numbers.h"
#include "results/count_report.h"
#include "results/itemset_file.h"
#include "results/itemset_writer.h"
#include "results/rule_writer.h"

struct ResultsOut::State {
  ResultsOptions options;
  const ItemLabels& labels;
  OutputFile file;
  std::unique_ptr<ItemsetWriter> writer;
  std::unique_ptr<CountingReceiver> counted;
  std::unique_ptr<CollectingReceiver> kept;  // --verify, --rules: every itemset, until written
  std::uint64_t rules = 0;
};

ResultsOut::ResultsOut(const ResultsOptions& options, const ItemLabels& labels)
    : state_(new State{options, labels, {}, {}, {}, {}}) {
  if (options.verify || options.rules != nullptr) {
    // The checker, and the rules, need every itemset at once.
    state_->kept = std::make_unique<CollectingReceiver>();
  } else if (options.count || !options.writes) {
    // A process that does not write (another rank) only counts what it mined.
    state_->counted = std::make_unique<CountingReceiver>();
  }
}

ResultsOut::~ResultsOut() = default;

bool ResultsOut::open(const std::string& path, std::string& error) {
  if (!state_->file.open(path, error)) return false;
  if (!state_->options.count && state_->options.rules == nullptr) {
    state_->writer = std::make_unique<ItemsetWriter>(state_->labels, state_->options.format,
                                                     state_->options.transactions, state_->file);
  }
  return true;
}

ItemsetReceiver& ResultsOut::receiver() {
  if (state_->counted) return *state_->counted;
  if (state_->kept) return *state_->kept;
  return *state_->writer;
}

std::string ResultsOut::miningError() const {
  // finish() names the failed write; here it is enough to know one failed.
  if (state_->writer && !state_->kept && state_->writer->failed()) {
    std::string error;
    state_->writer->finish(error);
    return error;
  }
  return {};
}

CheckOutcome ResultsOut::verify(const LoadedInput& input, const MineParams& params,
                                const CountSum* sum) {
  const CheckReport report =
      checkItemsets(input.list, params.minSupport, toReported(state_->kept->result()), sum);
  return {report.pass, formatCheckReport(report), {}};
}

ItemsetReceiver* ResultsOut::writingReceiver() { return state_->writer.get(); }

bool ResultsOut::commit(std::string& error) {
  if (!state_->options.writes) return true;
  if (state_->options.count) {
    const std::vector<std::uint64_t> counts =
        state_->counted ? state_->counted->countsBySize() : state_->kept->countsBySize();
    state_->file.write(formatCountReport(counts, state_->options.format));
    return state_->file.commit(error);
  }
  if (state_->options.rules != nullptr) return writeRules(error);
  if (!state_->writer) return true;
  if (state_->kept) {
    // Checked: now written, level by level.
    MineParams all;
    deliverLevels(state_->kept->result(), all, *state_->writer);
  }
  return state_->writer->finish(error);
}

bool ResultsOut::writeRules(std::string& error) {
  RuleWriter writer(state_->labels, state_->options.format, state_->options.transactions,
                    state_->file);
  const FrequentItemsetsSource source(state_->kept->result());
  state_->kept.reset();
  const RuleOutcome outcome =
      generateRules(source, state_->options.transactions, *state_->options.rules,
                    [&](const Rule& rule) { writer.add(rule); });
  if (outcome.status != RuleStatus::complete) {
    state_->file.discard();
    error = outcome.message;
    return false;
  }
  state_->rules = outcome.written;
  return writer.finish(error);
}

void ResultsOut::discard() { state_->file.discard(); }

std::string ResultsOut::progress() const {
  if (!state_->writer) return {};
  char text[48];
  std::snprintf(text, sizeof text, "%.1f MB written",
                static_cast<double>(state_->writer->bytes()) / 1e6);
  return text;
}

std::string ResultsOut::summary() const { return {}; }

CheckOutcome checkItemsetFile(const std::string& path, LoadedInput& input, const MineParams& params,
                              const CountSum* sum, int itemRange) {
  ItemsetFileRead read = loadItemsetFile(path);
  if (!read.itemsets) return {false, {}, read.error};
  // Back to the file's own numbers, then renumbered only when they lie far apart.
  for (int& item : input.list.items) item = std::stoi(std::string(input.labels.label(item)));
  input.list.numItems = itemRange;
  const ItemNumbers numbers = compactSparseItems(input.list);
  renumberReported(*read.itemsets, numbers, itemRange, input.list);
  const CheckReport report = checkItemsets(input.list, params.minSupport, *read.itemsets, sum);
  std::string text = formatCheckReport(report);
  if (!report.pass && !numbers.original.empty()) {
    text +=
        "  (checked with the items renumbered: the items of the transactions from 0 in ascending "
        "order, then the items they lack; the line numbers are those of the file)\n";
  }
  return {report.pass, text, {}};
}
