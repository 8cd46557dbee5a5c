// apriori-mine: mines one transaction file with one of the designs and writes
// every frequent itemset (or the closed or maximal ones, or association
// rules), one a line, in the output convention of the common frequent-itemset
// tools: the items, a blank, and the support in parentheses ("1 3 5 (2480)"),
// or as csv or JSON lines. It can also check such a file written by any tool.
// The options are the shared ones (tools/cli/mining_command.h); the shared
// run (pipeline/run.h) does the work.
#include <malloc.h>

#include <iostream>
#include <new>
#include <string>

#include "console/signals.h"
#include "console/standard_streams.h"
#include "pipeline/run.h"
#include "tools/cli/mining_command.h"

namespace apriori::tools {

namespace {

// Only prints; the caller still has to return the exit status that fits the message.
void fail(const std::string& message) { std::cerr << "apriori-mine: " << message << '\n'; }

// Which standard streams the caller had closed (they now hold /dev/null).
console::ClosedStreams closedAtStart;

int run(int argc, char** argv) {
  cli::MiningCommand command(
      "Mines the frequent itemsets of a transaction file (one transaction a line, items as "
      "numbers, names, one-hot cells or tid-item pairs: see --format; - reads standard input) and "
      "writes each one a line: its items, then its support in parentheses, e.g. \"1 3 5 "
      "(2480)\". The level-wise designs write the itemsets level by level, each level in "
      "lexicographic order with items ascending; eclat writes them depth first, the items of each "
      "in its search order; every design writes the same bytes on any number of threads. With "
      "--rules it writes association rules instead; with --check it checks such a file written "
      "by any tool.",
      "apriori-mine", cli::DesignChoice{.withAuto = true});
  CLI::App& app = command.app();
  app.footer(
      cli::designList(command.designs()) +
      "\nPercentages: --support P% here means ceil(P/100 x transactions). The console program "
      "apriori-bench uses a different rule for its own \"%P\" answers: it first rounds one per "
      "cent of the transactions DOWN to a whole number and multiplies that by P (a whole number "
      "only), so with 150 transactions it takes %50 as 50 and with fewer than 100 transactions "
      "every percentage as 0, where this command takes 50% of 150 as 75.\n\n"
      "Exit status: 0 on success (and PASS); 1 with a message on standard error for an "
      "unreadable file or a device, a file that does not fit the stated counts, a thread count "
      "the system cannot run, a failed write, lack of memory, or FAIL; 2 for a support or other "
      "arguments of the wrong form or out of range, or options that do not go together.");
  const cli::CommandLine line(argc, argv);
  if (const std::optional<int> stop = line.parse(app, std::cout, std::cerr)) return *stop;

  pipeline::RunRequest request;
  if (const cli::Refusal refused = command.read(line, request)) {
    fail(refused.message);
    return refused.status;
  }
  // --check - reads the result from standard input, which can carry one thing only.
  if (request.check == "-") {
    if (request.input == "-") {
      fail(
          "--check -: standard input already gives the transactions; give the result to check "
          "as a file");
      return console::kExitBadArguments;
    }
    if (closedAtStart.input) {
      fail("--check -: standard input is closed; give the result to check as a file or a pipe");
      return console::kExitFailure;
    }
  }
  if (request.input == "-" && closedAtStart.input) {
    fail("standard input: cannot read transactions: it is closed; give a file or a pipe");
    return console::kExitFailure;
  }
  pipeline::RunContext context;
  const int status = pipeline::runMining(request, context, std::cerr);
  // Stopped by Ctrl-C or kill, after a clean stop: end as the signal says,
  // so that a shell or make sees the signal.
  if (status == console::kExitInterrupted && console::StopOnSignal::received() != 0) {
    console::endAsSignal(console::StopOnSignal::received());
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

int runMine(int argc, char** argv) {
  closedAtStart = console::holdClosedStandardStreams();
  keepFreedMemoryInTheHeap();
  // Standard input then reads through its own buffer, not byte by byte through stdio.
  std::ios::sync_with_stdio(false);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    fail("not enough memory for this file at this support");
  } catch (const std::exception& error) {
    fail(error.what());
  } catch (...) {
    fail("stopped by an unexpected error");
  }
  return console::kExitFailure;
}

}  // namespace apriori::tools

int main(int argc, char** argv) { return apriori::tools::runMine(argc, argv); }
