#include "pipeline/results_out.h"

#include "data/output_file.h"
#include "mining/check/verify.h"
#include "mining/collect.h"
#include "pipeline/reported_numbers.h"
#include "results/itemset_file.h"

struct ResultsOut::State {
  ResultsOptions options;
  const ItemLabels& labels;
  OutputFile file;
  CollectingReceiver collected;
  CountingReceiver counted;
  bool opened = false;
};

ResultsOut::ResultsOut(const ResultsOptions& options, const ItemLabels& labels)
    : state_(new State{options, labels, {}, {}, {}, false}) {}

ResultsOut::~ResultsOut() = default;

bool ResultsOut::open(const std::string& path, std::string& error) {
  state_->opened = state_->file.open(path, error);
  return state_->opened;
}

ItemsetReceiver& ResultsOut::receiver() {
  if (state_->options.count) return state_->counted;
  return state_->collected;
}

std::string ResultsOut::miningError() const { return {}; }

namespace {

// The original numbers of a result mined on compact item ids.
FrequentItemsets withLabels(FrequentItemsets result, const ItemLabels& labels) {
  for (FrequentLevel& level : result.levels) {
    for (int& item : level.items) item = std::stoi(std::string(labels.label(item)));
  }
  return result;
}

}  // namespace

CheckOutcome ResultsOut::verify(const LoadedInput& input, const MineParams& params,
                                const CountSum* sum) {
  const CheckReport report =
      checkItemsets(input.list, params.minSupport, toReported(state_->collected.result()), sum);
  return {report.pass, formatCheckReport(report), {}};
}

ItemsetReceiver* ResultsOut::writingReceiver() { return nullptr; }

bool ResultsOut::commit(std::string& error) {
  if (state_->options.count) {
    std::string text;
    const std::vector<std::uint64_t> counts = state_->counted.countsBySize();
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < counts.size(); ++k) {
      text += "itemsets of size " + std::to_string(k + 1) + ": " + std::to_string(counts[k]) + "\n";
      total += counts[k];
    }
    text += "total: " + std::to_string(total) + "\n";
    state_->file.write(text);
  } else {
    writeItemsets(withLabels(state_->collected.result(), state_->labels),
                  [&](std::string_view chunk) { return state_->file.write(chunk); });
  }
  return state_->file.commit(error);
}

void ResultsOut::discard() { state_->file.discard(); }

std::string ResultsOut::progress() const { return "mining"; }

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
