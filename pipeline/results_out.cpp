/*
 * Takes a run's mined itemsets to its output file and checks results against the transactions. The
 * constructor decides whether mining fills a table, only counts, or streams to the writer that
 * open() makes; receiver() hands out that choice. Once mining is over, verify() and commit() share
 * the table through kept(), and commit() turns it into counts, rules or written itemsets.
 * progress() reads counters that the rule generation updates meanwhile. The two functions at the
 * end check a result file that already exists, without any of this state.
 */
#include "pipeline/results_out.h"

#include <atomic>
#include <cstdio>

#include "check/verify.h"
#include "check/verify_rules.h"
#include "data/output_file.h"
#include "mining/collect.h"
#include "mining/table_receiver.h"
#include "pipeline/table_source.h"
#include "results/count_report.h"
#include "results/itemset_writer.h"
#include "results/read/itemset_file.h"
#include "results/read/result_lines.h"
#include "results/read/rule_file.h"
#include "results/rule_columns.h"
#include "results/rule_writer.h"

namespace apriori::pipeline {

namespace {

// What a result mined with `params` claims.
check::CheckOptions checkOptionsOf(const mining::MineParams& params, const mining::CountSum* sum) {
  // The minimum support is not among these options; callers pass it to the checker separately.
  check::CheckOptions options;
  options.target = params.target;
  options.minSize = params.minSize;
  options.maxSize = params.maxSize;
  options.sum = sum;
  return options;
}

check::RuleFraction fractionOf(const mining::Threshold& threshold) {
  return {threshold.numerator, threshold.denominator, threshold.text};
}

// The table as the rules' source, counting the itemsets the generator has
// gone through, for the progress line (read on another thread).
class CountedSource : public mining::FrequentSource {
 public:
  // Both arguments are held by reference, so the inner source and the counter must outlive this
  // object.
  CountedSource(const mining::FrequentSource& inner, std::atomic<std::uint64_t>& visited)
      : inner_(inner), visited_(visited) {}

  void forEach(
      const std::function<void(std::span<const int>, std::int64_t)>& visit) const override {
    inner_.forEach([&](std::span<const int> items, std::int64_t support) {
      // Counted before the visit, so the number includes the itemset being worked on. Relaxed
      // order is enough because the counter is for display and guards no other data.
      visited_.fetch_add(1, std::memory_order_relaxed);
      visit(items, support);
    });
  }
  std::optional<std::int64_t> support(std::span<const int> sortedItems) const override {
    return inner_.support(sortedItems);
  }
  void supports(std::span<const int> items, std::size_t size,
                std::span<std::int64_t> out) const override {
    inner_.supports(items, size, out);
  }

 private:
  const mining::FrequentSource& inner_;
  std::atomic<std::uint64_t>& visited_;
};

}  // namespace

// The options are copied, but the labels are a reference and options.rules is a pointer, so what
// both refer to must outlive this state. The writer is declared after the file it is given and is
// therefore destroyed before it.
struct ResultsOut::State {
  ResultsOptions options;
  const data::ItemLabels& labels;
  data::OutputFile file;
  std::unique_ptr<results::ItemsetWriter> writer;
  std::unique_ptr<mining::CountingReceiver> counted;
  std::unique_ptr<mining::TableReceiver> kept;  // --verify, --rules: every itemset, until written
  std::optional<mining::ReportedItemsets> reported;  // what kept took, once mining is over
  std::uint64_t rules = 0;
  // Rules so far, the itemsets gone through and their number, for progress().
  std::atomic<std::uint64_t> rulesSoFar{0};
  std::atomic<std::uint64_t> itemsetsDone{0};
  std::atomic<std::uint64_t> itemsetsTotal{0};
};

// The table is considered first, so a count asked for together with a check still fills the table,
// and commit() derives the counts from it. At most one of the two receivers is made; with neither,
// itemsets go to the writer.
ResultsOut::ResultsOut(const ResultsOptions& options, const data::ItemLabels& labels)
    : state_(new State{options, labels, {}, {}, {}, {}, {}, 0}) {
  if (options.verify || options.rules != nullptr) {
    // The checker, and the rules, need every itemset at once.
    state_->kept = std::make_unique<mining::TableReceiver>(labels.size(), &labels);
  } else if (options.count || !options.writes) {
    // A process that does not write (another rank) only counts what it mined.
    state_->counted = std::make_unique<mining::CountingReceiver>(false);
  }
}

ResultsOut::~ResultsOut() = default;

// The writer is made here, not in the constructor, because it needs the opened file. Counts and
// rules get none: commit() writes the former as one report and writeRules() uses a writer of its
// own.
bool ResultsOut::open(const std::string& path, std::string& error) {
  if (!state_->file.open(path, error)) return false;
  state_->file.setCommitGate(state_->options.commitGate);
  if (!state_->options.count && state_->options.rules == nullptr) {
    state_->writer = std::make_unique<results::ItemsetWriter>(
        state_->labels, state_->options.format, state_->options.transactions, state_->file,
        results::OrderedOutputOptions{}, state_->options.csvNames);
  }
  return true;
}

bool ResultsOut::toTerminal() const { return state_->file.isTerminal(); }

// When neither a counter nor a table was made, open() must have succeeded before this call, since
// the writer is what gets returned.
mining::ItemsetReceiver& ResultsOut::receiver() {
  if (state_->counted) return *state_->counted;
  if (state_->kept) return *state_->kept;
  return *state_->writer;
}

// Gives a path only when mining streams straight into the file. With a table the file receives its
// itemsets in commit(), so the answer is empty.
std::string ResultsOut::itemsetFile() const {
  if (!state_->writer || state_->kept || state_->counted) return {};
  return state_->file.temporaryPath();
}

std::string ResultsOut::temporaryFile() const { return state_->file.temporaryPath(); }

// With a table the writer has received nothing during mining, so there is no failure to ask it
// about.
std::string ResultsOut::miningError() const {
  // finish() names the failed write; here it is enough to know one failed.
  if (state_->writer && !state_->kept && state_->writer->failed()) {
    std::string error;
    state_->writer->finish(error);
    return error;
  }
  return {};
}

// The first call takes the table out of the receiver and later calls return that same result. Call
// it only after mining has ended, and only when the constructor made a table.
mining::ReportedItemsets& ResultsOut::kept() {
  if (!state_->reported) state_->reported.emplace(state_->kept->take());
  return *state_->reported;
}

CheckOutcome ResultsOut::verify(const LoadedInput& input, const mining::MineParams& params,
                                const mining::CountSum* sum) {
  const check::CheckOptions options = checkOptionsOf(params, sum);
  const check::CheckReport report =
      check::checkItemsets(input.list, params.minSupport, kept(), options);
  return {report.pass, check::formatCheckReport(report), {}};
}

// Null until open() has made a writer, and it stays null for counts and rules.
mining::ItemsetReceiver* ResultsOut::writingReceiver() { return state_->writer.get(); }

// A process that does not write succeeds at once. Counting is tested before rules, so a run asked
// for both gets the count report.
bool ResultsOut::commit(std::string& error) {
  if (!state_->options.writes) return true;
  if (state_->options.count) {
    std::vector<std::uint64_t> counts;
    if (state_->counted) {
      counts = state_->counted->countsBySize();
    } else {
      const containers::ItemsetTable& table = kept().table();
      // Level k goes to counts[k - 1], and empty levels at the end are cut: levels 1 to 3 holding
      // 5, 3 and 0 itemsets give the counts 5, 3. A zero between two filled levels would stay, to
      // keep the positions right.
      for (std::size_t k = 1; k < table.levels(); ++k) counts.push_back(table.count(k));
      while (!counts.empty() && counts.back() == 0) counts.pop_back();
    }
    state_->file.write(results::formatCountReport(counts, state_->options.format));
    return state_->file.commit(error);
  }
  if (state_->options.rules != nullptr) return writeRules(error);
  if (!state_->writer) return true;
  if (state_->kept) {
    // Checked: now written from the table, size by size.
    mining::ItemsetReceiver::Part& part = state_->writer->first();
    kept().table().forEach([&](std::span<const int> items, std::int64_t support, std::int64_t) {
      part.add(items, support);
    });
    // The part is closed before finish(), which completes the output and reports a failed write.
    state_->writer->close(part);
  }
  return state_->writer->finish(error);
}

// Generates rules from the kept table and passes them to the writer one at a time, so the rules
// themselves are not collected here.
bool ResultsOut::writeRules(std::string& error) {
  results::RuleWriter writer(state_->labels, state_->options.format, state_->options.transactions,
                             state_->file, state_->options.csvNames,
                             state_->options.rules->allMeasures);
  const containers::ItemsetTable& table = kept().table();
  std::uint64_t itemsets = 0;
  for (std::size_t k = 1; k < table.levels(); ++k) itemsets += table.count(k);
  // A total above 0 switches progress() to its rules form, so it is stored before the first rule
  // is generated.
  state_->itemsetsTotal.store(itemsets, std::memory_order_relaxed);
  const TableSource tableSource(kept().table());
  const CountedSource source(tableSource, state_->itemsetsDone);
  const mining::RuleOutcome outcome = mining::generateRules(
      source, state_->options.transactions, *state_->options.rules, [&](const mining::Rule& rule) {
        writer.add(rule);
        state_->rulesSoFar.fetch_add(1, std::memory_order_relaxed);
      });
  // Rules may already have reached the writer by now; discarding the file drops them, so an
  // incomplete generation leaves no partial result.
  if (outcome.status != mining::RuleStatus::complete) {
    state_->file.discard();
    error = outcome.message;
    return false;
  }
  state_->rules = outcome.written;
  return writer.finish(error);
}

void ResultsOut::discard() { state_->file.discard(); }

std::string ResultsOut::progress() const {
  if (const std::uint64_t total = state_->itemsetsTotal.load(std::memory_order_relaxed);
      total > 0) {
    // Rules: how many so far, and how far through the itemsets they come from.
    char text[96];
    // Three 64-bit numbers of at most 20 digits, 20 characters of fixed text and the ending null
    // make 81 bytes, within the 96.
    std::snprintf(
        text, sizeof text, "%llu rules, itemset %llu of %llu",
        static_cast<unsigned long long>(state_->rulesSoFar.load(std::memory_order_relaxed)),
        static_cast<unsigned long long>(state_->itemsetsDone.load(std::memory_order_relaxed)),
        static_cast<unsigned long long>(total));
    return text;
  }
  if (!state_->writer) return {};
  char text[48];
  // Megabytes are decimal: 41,000,000 bytes show as 41.0 MB.
  std::snprintf(text, sizeof text, "%.1f MB written",
                static_cast<double>(state_->writer->bytes()) / 1e6);
  return text;
}

// Reads the whole file into a table first, then compares it with the transactions. A file that
// cannot be read gives an error and no report; a file that was read gives a report, passed or not,
// and no error.
CheckOutcome checkItemsetFile(const std::string& path, const CheckedForm& form, LoadedInput& input,
                              const mining::MineParams& params, const mining::CountSum* sum,
                              check::CheckProgress* progress) {
  mining::ReportedItemsets reported(input.list.numItems, &input.labels);
  results::ReadForm readForm;
  readForm.format = form.format;
  readForm.names = form.names;
  readForm.transactions = input.list.numTransactions();
  readForm.maxLine = results::longestResultLine(input.list, input.labels);
  if (progress != nullptr) readForm.bytesRead = &progress->bytesRead();
  const results::ItemsetFileRead read = results::readItemsetFile(path, reported, readForm);
  if (!read.ok) return {false, {}, read.error};
  check::CheckOptions options = checkOptionsOf(params, sum);
  options.progress = progress;
  const check::CheckReport report =
      check::checkItemsets(input.list, params.minSupport, reported, options);
  return {report.pass, check::formatCheckReport(report), {}};
}

// Unlike the itemset check, this one is fed while the file is being read: readRuleFile() gets the
// check itself, and finish() draws the verdict afterwards. Limits the run did not set are left at
// the defaults of the options.
CheckOutcome checkRuleFile(const std::string& path, const CheckedForm& form,
                           const LoadedInput& input, const mining::MineParams& params,
                           const mining::RuleOptions& rules, const mining::CountSum* sum,
                           check::CheckProgress* progress) {
  check::RuleCheckOptions options;
  options.minConfidence = fractionOf(rules.minConfidence);
  if (rules.minLift) options.minLift = fractionOf(*rules.minLift);
  options.singleConsequent = rules.singleConsequent;
  for (const mining::MeasureMinimum& m : rules.minimums) {
    options.minimums.push_back({results::ruleValueOf(m.measure), fractionOf(m.minimum)});
  }
  if (rules.antecedentItems) options.antecedentItems = rules.antecedentItems->items;
  if (rules.consequentItems) options.consequentItems = rules.consequentItems->items;
  options.maxSize = params.maxSize;
  if (rules.top) {
    options.top = rules.top->count;
    options.by = results::ruleValueOf(rules.top->by);
  }
  options.maxRules = rules.maxRules;
  // Values in a text file are held to six digits, while the other formats are expected to give
  // back the exact value when read.
  options.precision = form.format == results::OutputFormat::text ? check::ValuePrecision::sixDigits
                                                                 : check::ValuePrecision::roundTrip;
  options.sum = sum;
  options.progress = progress;
  check::RuleCheck check(input.list, params.minSupport, &input.labels, options);
  results::ReadForm readForm;
  readForm.format = form.format;
  readForm.names = form.names;
  readForm.maxLine = results::longestResultLine(input.list, input.labels);
  if (progress != nullptr) readForm.bytesRead = &progress->bytesRead();
  const results::RuleFileRead read = results::readRuleFile(path, readForm, &input.labels, check);
  if (!read.ok) return {false, {}, read.error};
  const check::CheckReport report = check.finish();
  return {report.pass, check::formatCheckReport(report), {}};
}

}  // namespace apriori::pipeline
