/*
 * Declares the mining options and turns what was typed into a RunRequest. addMiningOptions binds
 * each option to a field of MiningArguments; after parsing, readMiningOptions converts those
 * fields one by one and stops at the first refusal. Numbers are kept as text until then, so that a
 * message can quote them and name the option as it was typed. Checks that involve two options come
 * after both have been read.
 */
#include "tools/cli/mining_options.h"

#include <array>

#include "results/output_format.h"
#include "tools/cli/number_text.h"

namespace apriori::tools::cli {
namespace {

// Itemsets are at most this long in --min-size and --max-size: far above any
// itemset that can be written, low enough to stay an int.
constexpr std::int64_t kMaxItemsetSize = std::int64_t{1} << 30;

// One row per --target value; the help text, the list of choices in messages and the matching in
// readMiningOptions all read this table, so a new target is added here once.
struct TargetName {
  std::string_view name;
  mining::Target target;
  std::string_view meaning;
};
constexpr std::array<TargetName, 3> kTargets{{
    {"all", mining::Target::all, "every frequent itemset, the default"},
    {"closed", mining::Target::closed, "no superset has the same support"},
    {"maximal", mining::Target::maximal, "no superset is frequent"},
}};

// With meanings this gives "all (every frequent itemset, the default), closed (...)"; without them
// and with "|" it gives "all|closed|maximal".
std::string targetChoices(bool withMeaning, std::string_view between) {
  std::vector<std::string> parts;
  for (const TargetName& t : kTargets) {
    parts.push_back(std::string(t.name) +
                    (withMeaning ? " (" + std::string(t.meaning) + ")" : std::string()));
  }
  return joined(parts, between);
}

// An optional whole number read into `value`.
template <typename Value>
Refusal readCount(const OptionText& asked, const CommandLine& line, std::int64_t least,
                  std::int64_t most, Value& value) {
  // An option that was not typed leaves `value` as the caller set it, so defaults survive.
  if (!given(asked)) return {};
  std::string error;
  const auto read = wholeNumber(line.spelling(*asked.option), asked.text, least, error, most);
  if (!read) return {error};
  // The range was checked above, so the cast loses nothing as long as `most` fits in Value;
  // callers must pass a bound that does.
  value = static_cast<Value>(*read);
  return {};
}

}  // namespace

// The registry's "a, b" list becomes "a|b", the form the help shows as the value's type.
std::string outputFormatChoices() { return joined(listed(results::kOutputFormatNames), "|"); }

// The order matters in places: excludes() takes options that already exist, so --check follows the
// options it rules out. The pointers stored in `a` are needed later by readMiningOptions, which
// must not run on arguments that never passed through here.
void addMiningOptions(CLI::App& app, MiningArguments& a) {
  app.add_option("file", a.input, "the transaction file, or - for standard input")
      ->type_name("FILE")
      ->required();
  addSupport(app, a.support);
  a.design.option = addDesign(app, a.design.text, "how to mine (see the designs below)");
  a.threads.option = addThreads(app, a.threads.text, "threads for the design (1 by default)");
  a.output.option = addOutput(
      app, a.output.text,
      "write the itemsets to FILE instead of standard output (- is standard output); a file is "
      "replaced only when the run succeeds and keeps its permissions, a symbolic link is "
      "followed, a FIFO or device is written as it is");
  auto* verify = app.add_flag(
      "--verify", a.verify,
      "check the mined itemsets with the independent checker before they are written (then size "
      "by size, the items of each ascending); the verdict (PASS, or FAIL with the first "
      "differences) and the times go to standard error; exit status 1 on FAIL (nothing is "
      "written then)");
  // CLI11 applies an exclusion in both directions and only to options that were typed, so the
  // default design does not clash with --check.
  a.check.option =
      app.add_option(
             "--check", a.check.text,
             "do not mine: check the itemset file RESULT (- for standard input), written by any "
             "tool (items in any "
             "order, an optional line for the empty itemset; csv and jsonl as this program "
             "writes them, with --output-format), against FILE at the support, "
             "--target and sizes; with --rules, check the rule file RESULT (in the "
             "--output-format it was written in) against the thresholds: every support "
             "recounted, every measure recomputed, every rule that meets them present (--top K: "
             "no better rule left out; --max-rules N: at most N rules). PASS, or FAIL with the "
             "first differences and exit status 1")
          ->type_name("RESULT")
          ->excludes(verify)
          ->excludes(a.output.option)
          ->excludes(a.design.option)
          ->excludes(a.threads.option);
  app.add_flag("--count", a.count,
               "write the number of itemsets of each size and the total instead of the itemsets "
               "(measures the mining apart from formatting and writing)")
      ->excludes(verify);
  addInputFormatOptions(app, a.inputFormat);
  addRuleOptions(app, a.rules);
  // Looked up by name, so --count has to be added before this line; CLI11 throws when the name is
  // unknown.
  a.rules.rulesFlag->excludes("--count");
  app.add_option("--output-format", a.outputFormat,
                 "how itemsets are written: text (\"1 3 5 (2480)\", the default), csv (a header "
                 "items,size,support,relativeSupport, then a row an itemset) or jsonl (one JSON "
                 "object a line); rules likewise; with --check, the form of the file checked")
      ->type_name(outputFormatChoices());
  app.add_flag("--csv-raw-names", a.csvRawNames,
               "csv: write every item name as it is; by default a cell whose first name starts "
               "with =, +, - or @ (which a spreadsheet runs as a formula) starts with ' inside "
               "its quotes. With --check: the file was written so");
  app.add_option("--target", a.target, "which frequent itemsets: " + targetChoices(true, ", "))
      ->type_name(targetChoices(false, "|"));
  a.minSize.option =
      app.add_option("--min-size", a.minSize.text, "write only itemsets of at least N items")
          ->type_name("N");
  a.maxSize.option = app.add_option("--max-size", a.maxSize.text,
                                    "search and write only itemsets of at most N items (no limit "
                                    "by default)")
                         ->type_name("N");
  addTimes(app, a.times, "the load, layout, mining and write times");
  a.transactions.option =
      app.add_option("--transactions", a.transactions.text,
                     "number of transactions, checked against the file (more than its lines adds "
                     "empty transactions); counted from the file when not given")
          ->type_name("N");
  a.items.option = app.add_option("--items", a.items.text,
                                  "number of items, i.e. 1 + the largest item number allowed; "
                                  "counted from the file when not given")
                       ->type_name("N");
}

// The request is filled as the checks pass, so after a refusal it is incomplete and must not be
// run. An empty Refusal means success.
Refusal readMiningOptions(const MiningArguments& a, const CommandLine& line,
                          const DesignChoice& designs, pipeline::RunRequest& request,
                          bool capThreadsHere) {
  Refusal refusal;
  request.input = a.input;
  const std::optional<mining::SupportRequest> support = readSupport(a.support, refusal);
  // readSupport and readThreads return nothing when they refuse and leave the reason in `refusal`.
  if (!support) return refusal;
  request.support = *support;
  request.design = readDesign(a.design.text, designs, refusal);
  // The refusal is tested, not the pointer: a null design can be a valid answer, and the target
  // check below allows for it.
  if (refusal) return refusal;
  const std::optional<int> threads =
      readThreads(*a.threads.option, a.threads.text, line, refusal, capThreadsHere);
  if (!threads) return refusal;
  request.threads = *threads;
  if ((refusal = refuseEmptyOutput(*a.output.option, a.output.text, line, "file",
                                   "- is standard output"))) {
    return refusal;
  }
  request.output = a.output.text;
  request.verify = a.verify;
  request.count = a.count;
  request.times = a.times;
  // Set only when --check was typed; otherwise request.check keeps what it held.
  if (given(a.check)) request.check = a.check.text;

  if ((refusal = readInputFormatOptions(a.inputFormat, line, request.format))) return refusal;
  const auto outputFormat = results::parseOutputFormat(a.outputFormat);
  if (!outputFormat) {
    return {"--output-format " + shownText(a.outputFormat) + ": the forms are " +
            std::string(results::kOutputFormatNames)};
  }
  request.outputFormat = *outputFormat;

  const TargetName* target = nullptr;
  for (const TargetName& t : kTargets) {
    // The match is exact, so "Closed" is refused with the list of targets.
    if (t.name == a.target) target = &t;
  }
  if (target == nullptr) {
    return {"--target " + shownText(a.target) + ": the targets are " + targetChoices(false, ", ")};
  }
  request.target = target->target;
  // Target all suits every design. Closed and maximal need a design whose `targets` is set; with a
  // null design there is nothing to test yet, so the request passes here.
  if (request.target != mining::Target::all && request.design != nullptr &&
      !request.design->targets) {
    return {"design " + std::string(request.design->name) +
            " mines all frequent itemsets only; --target closed and maximal need one of the "
            "designs that mine them directly (see --help)"};
  }
  // The || stops at the first refusal, so `refusal` still holds that option's message when it is
  // returned.
  if ((refusal = readCount(a.minSize, line, 1, kMaxItemsetSize, request.minSize)) ||
      (refusal = readCount(a.maxSize, line, 1, kMaxItemsetSize, request.maxSize))) {
    return refusal;
  }
  // A maxSize of 0 stands for no limit and skips the test; a typed one is at least 1. Sizes 5 and
  // 3 are refused, while 3 and 3 ask for exactly three items.
  if (request.maxSize > 0 && request.minSize > request.maxSize) {
    return {"--min-size " + a.minSize.text + " is above --max-size " + a.maxSize.text +
            ": no itemset has from " + std::to_string(request.minSize) + " to " +
            std::to_string(request.maxSize) + " items"};
  }
  int transactions = 0;
  int items = 0;
  if ((refusal = readCount(a.transactions, line, 0, INT32_MAX, transactions)) ||
      (refusal = readCount(a.items, line, 0, INT32_MAX, items))) {
    return refusal;
  }
  // Stated counts are stored only when typed, so "--items 0" remains a stated zero and is not
  // confused with an option left out.
  if (given(a.transactions)) request.stated.transactions = transactions;
  if (given(a.items)) request.stated.items = items;
  request.csvNames = a.csvRawNames ? results::CsvNames::raw : results::CsvNames::guarded;
  // The last step reports through `refusal` as well, so returning it covers both outcomes: it is
  // still empty when the rule options were accepted.
  request.rules = readRuleOptions(a.rules, refusal);
  return refusal;
}

}  // namespace apriori::tools::cli
