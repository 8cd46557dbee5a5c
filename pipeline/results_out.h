// Where a run's results go: the receiver a design mines into (the itemset
// writer, a counter for --count, or a packed table for --verify), the
// destination file, and the checker's verdicts. One owner, so that the run
// itself only says when to open, commit or discard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "check/check_progress.h"
#include "mining/count_sum.h"
#include "mining/miner.h"
#include "mining/reported_itemsets.h"
#include "mining/rules/rule_generator.h"
#include "pipeline/input.h"
#include "results/formatting.h"
#include "results/output_format.h"

namespace apriori::pipeline {

struct ResultsOptions {
  results::OutputFormat format = results::OutputFormat::text;
  results::CsvNames csvNames =
      results::CsvNames::guarded;              // csv: item cells guarded against spreadsheets
  bool count = false;                          // count itemsets per size instead of writing them
  const mining::RuleOptions* rules = nullptr;  // write rules drawn from the itemsets instead
  bool verify = false;                         // keep the itemsets for the checker before writing
  bool writes = true;                          // this process writes (rank 0 of several)
  std::int64_t transactions = 0;
  // Consulted right before the output is put in place (OutputFile::setCommitGate).
  std::function<std::string()> commitGate;
};

// A checker's verdict: PASS/FAIL text, or an error that kept it from checking.
struct CheckOutcome {
  bool pass = false;
  std::string text;   // the report, one or more lines
  std::string error;  // one line; the report is empty then
};

class ResultsOut {
 public:
  ResultsOut(const ResultsOptions& options, const data::ItemLabels& labels);
  ~ResultsOut();

  // Opens the destination ("" or "-" for standard output).
  bool open(const std::string& path, std::string& error);
  // Whether the results go to a terminal (once open).
  bool toTerminal() const;
  // The receiver to mine into.
  mining::ItemsetReceiver& receiver();
  // The temporary file beside the destination, when the itemsets themselves
  // go to a file being replaced and nothing is kept or counted first: where
  // other writers may put the itemsets' bytes after those the receiver
  // writes itself (the csv header), which commit then puts in place. ""
  // otherwise.
  std::string itemsetFile() const;
  // The temporary file beside the destination, whatever goes into it ("" for none).
  std::string temporaryFile() const;
  // A failure of the output during mining (a full disk), or "".
  std::string miningError() const;
  // Checks the kept itemsets against the transactions.
  CheckOutcome verify(const LoadedInput& input, const mining::MineParams& params,
                      const mining::CountSum* sum);
  // The receiver that carries the results out during commit, if any (to stop it).
  mining::ItemsetReceiver* writingReceiver();
  // Writes what is left and puts the destination in place.
  bool commit(std::string& error);
  // Drops the output: an older file stays as it was.
  void discard();
  // "1,234 itemsets" so far, for the progress line (any thread).
  std::string progress() const;

 private:
  bool writeRules(std::string& error);
  // The itemsets kept for the checker or the rules, taken once mining is over.
  mining::ReportedItemsets& kept();

  struct State;
  std::unique_ptr<State> state_;
};

// The form a file to check was written in.
struct CheckedForm {
  results::OutputFormat format = results::OutputFormat::text;
  results::CsvNames names =
      results::CsvNames::guarded;  // csv: cells may carry the spreadsheet guard
};

// Checks an itemset file written by any tool against the transactions;
// `progress` (may be null) follows it.
CheckOutcome checkItemsetFile(const std::string& path, const CheckedForm& form, LoadedInput& input,
                              const mining::MineParams& params, const mining::CountSum* sum,
                              check::CheckProgress* progress = nullptr);
// Checks a rule file written in `format` by any tool against the
// transactions, the support and size of `params` and the thresholds of
// `rules` (check/verify_rules.h says what --top and --max-rules mean).
CheckOutcome checkRuleFile(const std::string& path, const CheckedForm& form,
                           const LoadedInput& input, const mining::MineParams& params,
                           const mining::RuleOptions& rules, const mining::CountSum* sum,
                           check::CheckProgress* progress = nullptr);

}  // namespace apriori::pipeline
