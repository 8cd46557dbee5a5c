// apriori-mine: mines one transaction file with one of the designs and writes
// every frequent itemset (or the closed or maximal ones, or association
// rules), one a line, in the output convention of the common frequent-itemset
// tools: the items, a blank, and the support in parentheses ("1 3 5 (2480)"),
// or as csv or JSON lines. It can also check such a file written by any tool.
// This file reads the arguments; the shared run (pipeline/run.h) does the work.
#include <malloc.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <climits>
#include <iostream>
#include <new>
#include <string>

#include "console/signals.h"
#include "console/standard_streams.h"
#include "mining/designs/design.h"
#include "mining/thread_limit.h"
#include "pipeline/run.h"

namespace {

// Only prints; the caller still has to return the exit status that fits the message.
void fail(const std::string& message) { std::cerr << "apriori-mine: " << message << '\n'; }

// Which standard streams the caller had closed (they now hold /dev/null).
ClosedStreams closedAtStart;

// The check of a stated count: a whole number from 0 to the largest int,
// said in those words (CLI11's own range check prints the largest double).
CLI::Validator countCheck() {
  // An empty string from the callback tells CLI11 that the text is accepted; any other string is
  // its error message. The second argument is the range shown in the help, 0..2147483647.
  return CLI::Validator(
      [](std::string& text) {
        // from_chars skips no blanks, takes no plus sign and reports overflow through code, so "",
        // "+5" and "3000000000" are refused there. "12x" parses as 12 but stops before the end,
        // and "-1" parses fully and fails the sign test.
        int value = 0;
        const char* end = text.data() + text.size();
        const auto [stop, code] = std::from_chars(text.data(), end, value);
        if (code == std::errc() && stop == end && value >= 0) return std::string();
        return "\"" + text + "\" is not a whole number from 0 to " + std::to_string(INT_MAX);
      },
      "0.." + std::to_string(INT_MAX));
}

// Builds the design table for the help footer. The entry for auto is written by hand because it
// stands for a choice among the designs; the others come from allDesigns(), so a design added
// there appears here without a change.
std::string designList() {
  std::string text = "Designs (--design NAME):\n";
  const auto line = [&](std::string name, std::string_view summary) {
    // Pads the name to 22 columns so that the summaries line up: "auto (default)" has 14
    // characters and gets 8 blanks. A name of 22 or more still gets one blank, which keeps it
    // apart from its summary.
    text += "  " + name + std::string(name.size() < 22 ? 22 - name.size() : 1, ' ') +
            std::string(summary) + '\n';
  };
  line("auto (default)",
       "picks one of the designs below from the data (its density, transactions and items); "
       "--times says which");
  for (const Design& design : allDesigns()) line(std::string(design.name), design.summary);
  return text;
}

// Turns the arguments into a RunRequest and returns the exit status. Options that need no
// conversion are bound straight to fields of the request; the others land in local variables first
// and are converted after the parse, each refusal with its own message and status. CLI11 holds
// references to these variables, so they must live until the parse is over.
int run(int argc, char** argv) {
  RunRequest request;
  std::string supportText;
  std::string designName("auto");
  std::string target = "all";
  // Wider than int, so that a count too large for an int reaches checkThreadCount as typed instead
  // of being cut down before it is judged.
  long long threads = 1;
  std::string check;

  CLI::App app{
      "Mines the frequent itemsets of a transaction file (one transaction a line, items as "
      "numbers, names, one-hot cells or tid-item pairs: see --format; - reads standard input) and "
      "writes each one a line: its items, then its support in parentheses, e.g. \"1 3 5 "
      "(2480)\". The level-wise designs write the itemsets level by level, each level in "
      "lexicographic order with items ascending; eclat writes them depth first, the items of each "
      "in its search order; every design writes the same bytes on any number of threads. With "
      "--rules it writes association rules instead; with --check it checks such a file written "
      "by any tool.",
      "apriori-mine"};
  app.add_option("file", request.input, "the transaction file, or - for standard input")
      ->type_name("FILE")
      ->required();
  app.add_option("-s,--support", supportText,
                 "minimum support: N transactions, or P% of the transactions rounded up (P may "
                 "have decimals, e.g. 0.5%)")
      ->type_name("N|P%")
      ->required();
  // The validator lets "auto" through before it asks findDesign, and refuses other names that
  // findDesign does not know. After the parse a name other than auto can therefore be looked up
  // without a test for null.
  app.add_option("-d,--design", designName, "how to mine (see the designs below)")
      ->type_name("NAME")
      ->check(CLI::Validator(
          [](std::string& name) {
            return name == "auto" || findDesign(name) != nullptr
                       ? std::string()
                       : "unknown design \"" + name + "\"; the designs are auto, " + designNames();
          },
          ""));
  app.add_option("-j,--threads", threads, "threads for the design (1 by default)")->type_name("N");
  app.add_option("-o,--output", request.output,
                 "write the itemsets to FILE instead of standard output (- is standard output); "
                 "a file is replaced only when the run succeeds and keeps its permissions, a "
                 "symbolic link is followed, a FIFO or device is written as it is")
      ->type_name("FILE");
  // The option pointer is kept because --check and --count below exclude it.
  auto* verify = app.add_flag(
      "--verify", request.verify,
      "check the mined itemsets with the independent checker before they are written (then size "
      "by size, the items of each ascending); the verdict (PASS, or FAIL with the first "
      "differences) and the times go to standard error; exit status 1 on FAIL (nothing is "
      "written then)");
  // CLI11 looks up an option excluded by name at once and throws when it does not exist yet, so
  // --output, --design and --threads must be added before this one. Exclusion works in both
  // directions, whichever option comes first on the command line. The pointer is kept to ask later
  // whether --check was given.
  auto* checkOption =
      app.add_option(
             "--check", check,
             "do not mine: check the itemset file RESULT, written by any tool (items in any "
             "order, an optional line for the empty itemset), against FILE at the support, "
             "--target and sizes; with --rules, check the rule file RESULT (in the "
             "--output-format it was written in) against the thresholds: every support "
             "recounted, every measure recomputed, every rule that meets them present (--top K: "
             "no better rule left out; --max-rules N: at most N rules). PASS, or FAIL with the "
             "first differences and exit status 1")
          ->type_name("RESULT")
          ->excludes(verify)
          ->excludes("--output")
          ->excludes("--design")
          ->excludes("--threads");
  app.add_flag("--count", request.count,
               "write the number of itemsets of each size and the total instead of the itemsets "
               "(measures the mining apart from formatting and writing)")
      ->excludes(verify);
  std::string format = "numbers";
  app.add_option("--format", format,
                 "how the file gives its transactions: numbers (blank-separated item numbers, "
                 "the default), names (any names), onehot (a CSV header of names, then rows of "
                 "0/1) or tid-item (a transaction id and an item a line)")
      ->type_name("NAME")
      ->check(CLI::IsMember({"numbers", "names", "onehot", "tid-item"}));
  std::string separator;
  app.add_option("--separator", separator,
                 "one character between the items (or cells, or columns) of a line instead of "
                 "blanks, e.g. , or ';' (blanks around a field are trimmed)")
      ->type_name("C");
  app.add_flag("--header", request.format.header,
               "tid-item only: the first line names the columns and is skipped");
  bool rules = false;
  // Kept as text so that the default goes through the same parser as a value from the user, and no
  // rounding to a double happens on the way.
  std::string confidence = "0.8";
  std::string minLift;
  bool singleConsequent = false;
  // Zero means not given, here and in maxRules: PositiveNumber refuses a 0 from the user, so the
  // two cases cannot be confused.
  std::uint64_t top = 0;
  std::string by = "confidence";
  std::uint64_t maxRules = 0;
  auto* rulesFlag = app.add_flag(
      "--rules", rules,
      "write the association rules X -> Y drawn from the frequent itemsets instead of them, with "
      "their support, confidence, lift, leverage, conviction and Zhang's metric");
  rulesFlag->excludes("--count");
  // Makes the parser refuse a rule option given without --rules. Only options present on the
  // command line count, so the defaults of confidence and by do not trigger it. It takes the
  // pointer that ends each chain of type_name and check calls.
  const auto needsRules = [&](CLI::Option* option) { option->needs(rulesFlag); };
  needsRules(app.add_option("--confidence", confidence,
                            "--rules: the minimum confidence supp(X u Y) / supp(X), a fraction "
                            "(0.8, the default) or a percentage (80%); compared exactly")
                 ->type_name("C"));
  needsRules(app.add_option("--min-lift", minLift, "--rules: keep rules of at least this lift")
                 ->type_name("L"));
  needsRules(app.add_flag("--single-consequent", singleConsequent,
                          "--rules: one item on the right of each rule (any number by default)"));
  needsRules(app.add_option("--top", top, "--rules: write only the K best rules (see --by)")
                 ->type_name("K")
                 ->check(CLI::PositiveNumber));
  needsRules(app.add_option("--by", by,
                            "--rules --top: the measure to rank by: support, confidence (the "
                            "default), lift, leverage, conviction or zhang")
                 ->type_name("MEASURE"));
  needsRules(app.add_option("--max-rules", maxRules,
                            "--rules: stop with a message, writing nothing, when more than N "
                            "rules would be written")
                 ->type_name("N")
                 ->check(CLI::PositiveNumber));
  // The names in the IsMember check must all be known to parseOutputFormat, whose result is
  // dereferenced below without a test. The same holds for --format and formats::formatByName.
  std::string outputFormat = "text";
  app.add_option("--output-format", outputFormat,
                 "how itemsets are written: text (\"1 3 5 (2480)\", the default), csv (a header "
                 "items,size,support,relativeSupport, then a row an itemset) or jsonl (one JSON "
                 "object a line); rules likewise; with --rules --check, the form of the rule "
                 "file checked")
      ->type_name("text|csv|jsonl")
      ->check(CLI::IsMember({"text", "csv", "jsonl"}));
  app.add_option("--target", target,
                 "which frequent itemsets: all (the default), closed (no superset has the same "
                 "support) or maximal (no superset is frequent)")
      ->type_name("all|closed|maximal")
      ->check(CLI::IsMember({"all", "closed", "maximal"}));
  app.add_option("--min-size", request.minSize, "write only itemsets of at least N items")
      ->type_name("N")
      ->check(CLI::Range(1, 1 << 30));
  app.add_option("--max-size", request.maxSize,
                 "search and write only itemsets of at most N items (no limit by default)")
      ->type_name("N")
      ->check(CLI::Range(1, 1 << 30));
  app.add_flag("--times", request.times,
               "report the load, layout, mining and write times on standard error");
  // The stated counts are optional values: without the option they stay empty, which differs from
  // a stated 0.
  app.add_option("--transactions", request.stated.transactions,
                 "number of transactions, checked against the file (more than its lines adds "
                 "empty transactions); counted from the file when not given")
      ->check(countCheck());
  app.add_option("--items", request.stated.items,
                 "number of items, i.e. 1 + the largest item number allowed; counted from the "
                 "file when not given")
      ->check(countCheck());
  app.footer(
      designList() +
      "\nPercentages: --support P% here means ceil(P/100 x transactions). The console program "
      "apriori-bench uses a different rule for its own \"%P\" answers: it first rounds one per "
      "cent of the transactions DOWN to a whole number and multiplies that by P (a whole number "
      "only), so with 150 transactions it takes %50 as 50 and with fewer than 100 transactions "
      "every percentage as 0, where this command takes 50% of 150 as 75.\n\n"
      "Exit status: 0 on success (and PASS); 1 with a message on standard error for an "
      "unreadable file or a device, a file that does not fit the stated counts, a thread count "
      "the system cannot run, a failed write, lack of memory, or FAIL; 2 for a support of the "
      "wrong form or out of range; other non-zero values for arguments the parser refuses.");
  // On a parse error, and also for --help, this macro prints the text and returns from run with
  // CLI11's status. The bound variables hold the user's values only from here on.
  CLI11_PARSE(app, argc, argv);

  // The closed descriptor now holds /dev/null, which would read as an empty file, so the case has
  // to be caught by the flag saved at the start.
  if (request.input == "-" && closedAtStart.input) {
    fail("standard input: cannot read transactions: it is closed; give a file or a pipe");
    return kExitFailure;
  }
  std::string error;
  // Only the form of the support is judged here; a percentage cannot become a count before the
  // number of transactions is known.
  const std::optional<SupportRequest> support = parseSupport(supportText, error);
  if (!support) {
    fail(error);
    return kExitBadSupport;
  }
  request.support = *support;
  // An empty string means the count is accepted. The test must come before the cast to int below,
  // which could change a value out of range.
  if (const std::string refused = checkThreadCount(threads); !refused.empty()) {
    fail("--threads " + std::to_string(threads) + ": " + refused);
    return kExitFailure;
  }
  request.threads = static_cast<int>(threads);
  // A null design stands for auto.
  request.design = designName == "auto" ? nullptr : findDesign(designName);
  // Whatever is neither closed nor maximal becomes all; the IsMember check leaves only "all"
  // itself for that branch.
  request.target = target == "closed"    ? Target::closed
                   : target == "maximal" ? Target::maximal
                                         : Target::all;
  request.outputFormat = *parseOutputFormat(outputFormat);
  if (rules) {
    // A fresh error string for the three parsers below: it stays empty as long as each of them
    // succeeds, and that is how the steps after them tell.
    std::string error;
    RuleOptions options;
    const auto parsedConfidence = parseConfidence(confidence, error);
    std::optional<Threshold> parsedLift;
    // Each later value is parsed only when the earlier ones were good, so the first message is not
    // overwritten: with both a bad confidence and a bad measure, only the confidence is reported.
    // An absent --min-lift leaves parsedLift empty, which means no bound.
    if (parsedConfidence && !minLift.empty()) parsedLift = parseLift(minLift, error);
    const auto measure = error.empty() ? parseMeasure(by, error) : std::nullopt;
    if (!error.empty()) {
      fail(error);
      return kExitBadArguments;
    }
    options.minConfidence = *parsedConfidence;
    options.minLift = parsedLift;
    options.singleConsequent = singleConsequent;
    // The measure matters only together with a top count. Given without --top, --by is still
    // checked for a known name, but is not passed on.
    if (top > 0) options.top = TopRequest{top, *measure};
    if (maxRules > 0) options.maxRules = maxRules;
    // A callback, so that the rule options carry the question whether a signal has arrived without
    // depending on the signal code themselves.
    options.stopRequested = [] { return StopOnSignal::received() != 0; };
    request.rules = options;
  }
  request.format.format = *formats::formatByName(format);
  // The size counts bytes, so ", " is refused, and so is a single character that takes several
  // bytes in UTF-8. An empty text passes and leaves the separator of the format options as it was.
  if (separator.size() > 1 || (separator.size() == 1 && separator[0] == '\0')) {
    fail("--separator \"" + separator + "\": give one character, e.g. --separator ,");
    return kExitBadArguments;
  }
  if (!separator.empty()) request.format.separator = separator[0];
  // Runs after format, separator and header are all set, because it judges them in combination.
  if (const std::string refused = formats::checkOptions(request.format); !refused.empty()) {
    fail(refused);
    return kExitBadArguments;
  }
  // Asks whether the option was given instead of whether its text is empty, so that the choice
  // between checking and mining follows the command line alone.
  if (checkOption->count() > 0) request.check = check;
  RunContext context;
  const int status = runMining(request, context, std::cerr);
  // Stopped by Ctrl-C or kill, after a clean stop: end as the signal says,
  // so that a shell or make sees the signal.
  if (status == kExitInterrupted && StopOnSignal::received() != 0) {
    endAsSignal(StopOnSignal::received());
  }
  return status;
}

// The reader's and the designs' arrays grow by doubling. Past glibc's default
// threshold each block is a fresh mapping whose pages fault in anew and is
// unmapped when freed; kept in the heap, the freed blocks serve the next ones.
// This saves about a quarter of the CPU time of a 100,000-transaction run.
void keepFreedMemoryInTheHeap() {
  // Blocks below 32 MiB now come from the heap; larger ones are still mapped one by one. Setting
  // the threshold also turns off glibc's own adjustment of it.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // glibc's largest
  // Up to 1 GiB of free memory may stay at the top of the heap. With the small default, freed
  // blocks there would go back to the system and their pages would fault in again.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before any file is opened: a new file takes the lowest free descriptor, so with
  // standard error closed it could become descriptor 2 and receive the messages.
  closedAtStart = holdClosedStandardStreams();
  keepFreedMemoryInTheHeap();
  // Standard input then reads through its own buffer, not byte by byte through stdio.
  std::ios::sync_with_stdio(false);
  // Turns whatever escapes from run into a message and status 1. bad_alloc needs its own handler
  // ahead of std::exception, its base class, whose handler would print only the library's bare
  // text.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    fail("not enough memory for this file at this support");
  } catch (const std::exception& error) {
    fail(error.what());
  } catch (...) {
    fail("stopped by an unexpected error");
  }
  return kExitFailure;
}
