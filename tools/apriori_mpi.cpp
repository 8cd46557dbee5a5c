// apriori-mpi: apriori-mine over MPI processes (count distribution). Run as
//   mpirun -np P apriori-mpi FILE --support N|P% --output OUT [--design NAME] [--threads T]
// Each process reads the file once and keeps only its own share, counts
// every candidate on it with T threads, and the counts are summed over the
// processes once per level; rank 0 writes the itemsets, in apriori-mine's
// format and with the file's own item numbers.
// The processes agree on their arguments before any other collective step,
// so that processes started with different ones stop together; rank 0 alone
// prints.
#include <mpi.h>

#include <CLI/CLI.hpp>
#include <climits>
#include <csignal>
#include <iostream>
#include <sstream>
#include <string>

#include "distributed/collective.h"
#include "distributed/mpi_miner.h"
#include "distributed/option_agreement.h"
#include "distributed/rank_output.h"
#include "mining/designs/design.h"
#include "mining/thread_limit.h"

namespace {

std::string distributableNames() {
  std::string names;
  for (const Design& design : allDesigns()) {
    if (design.distributable) names += (names.empty() ? "" : ", ") + std::string(design.name);
  }
  return names;
}

const Design& defaultDistributable() { return *findDesign("vertical"); }

std::string designList() {
  std::string text = "Designs (--design NAME), each mining its share of the transactions:\n";
  for (const Design& design : allDesigns()) {
    if (!design.distributable) continue;
    std::string name(design.name);
    if (&design == &defaultDistributable()) name += " (default)";
    text += "  " + name + std::string(name.size() < 22 ? 22 - name.size() : 1, ' ') +
            std::string(design.summary) + '\n';
  }
  return text;
}

// Parses this process's arguments without a word: every process reaches
// its own verdict, and the processes agree on them before anyone speaks.
distributed::ParsedArguments parse(int argc, char** argv) {
  distributed::ParsedArguments parsed;
  distributed::MpiRunOptions& options = parsed.options;
  std::string supportText;
  std::string designName(defaultDistributable().name);
  long long threads = 1;

  CLI::App app{
      "Mines the frequent itemsets of a transaction file over MPI processes: each process reads "
      "the file once (the processes compare checksums of what they read) and keeps only its "
      "share (a byte range moved to line starts), counts every candidate on it, and the counts "
      "are summed once per level. Writes the itemsets like apriori-mine: \"1 3 5 (2480)\", one "
      "a line. Start it with mpirun -np P.",
      "apriori-mpi"};
  app.add_option("file", options.file,
                 "the transaction file; every process opens it, so on several nodes it must be on "
                 "a shared file system or copied to each node (the copies must be identical)")
      ->required();
  app.add_option("-s,--support", supportText,
                 "minimum support: N transactions, or P% of all transactions rounded up")
      ->required();
  app.add_option("-d,--design", designName, "how each process mines (see the designs below)")
      ->check(CLI::Validator(
          [](std::string& name) {
            const Design* design = findDesign(name);
            if (design != nullptr && design->distributable) return std::string();
            return "\"" + name + "\" cannot mine over processes; the designs that can are " +
                   distributableNames();
          },
          "NAME"));
  app.add_option("-j,--threads", threads, "OpenMP threads in every process (1 by default)");
  app.add_option("-o,--output", options.output,
                 "write the itemsets to FILE (from rank 0; replaced only when the run succeeds); "
                 "needed under mpirun, which does not report a failed write to standard output");
  app.add_flag("--verify", options.verify,
               "recount the result with the independent checker on every process's share; PASS "
               "or FAIL on standard error, exit status 1 on FAIL");
  app.add_flag("--timings", options.timings,
               "print on standard error where the time went (MPI_Wtime): load, layout, and per "
               "level the candidates, counting with generation (slowest process), generation, "
               "and the reduction (fastest process)");
  app.footer(designList() +
             "Every process must be given the same options (the file may be a different path to "
             "an identical copy). Exit status (the same in every process): 0 on success; 1 with "
             "one message for a file that a process cannot read, that is malformed in any share "
             "(naming the line), that differs between processes or changes during the run, "
             "options that differ between processes, itemsets for standard output under mpirun, "
             "a thread count a node cannot run, a failed write, or FAIL; 2 for a support of the "
             "wrong form or out of range; other non-zero values for arguments the parser "
             "refuses. Running as root needs OMPI_ALLOW_RUN_AS_ROOT=1 and "
             "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    std::ostringstream out;
    std::ostringstream err;
    parsed.stop = app.exit(error, out, err);
    parsed.help = !out.str().empty();
    parsed.text = parsed.help ? out.str() : err.str();
    return parsed;
  }

  std::string error;
  const std::optional<SupportRequest> support = parseSupport(supportText, error);
  if (!support) {
    parsed.stop = distributed::kExitBadSupport;
    parsed.text = "apriori-mpi: " + error + '\n';
    return parsed;
  }
  if (threads < 1 || threads > INT_MAX) {
    parsed.stop = distributed::kExitFailure;
    parsed.text = "apriori-mpi: --threads " + std::to_string(threads) + ": " +
                  checkThreadCount(threads) + '\n';
    return parsed;
  }
  options.support = *support;
  options.design = findDesign(designName);
  options.threads = static_cast<int>(threads);
  return parsed;
}

int run(int argc, char** argv, const distributed::Communicator& comm, bool forwardedOutput) {
  const distributed::ParsedArguments parsed = parse(argc, argv);
  // The first collective step: nothing else runs before the processes agree.
  if (const auto stop = distributed::agreeOnArguments(comm, parsed, std::cout, std::cerr)) {
    return *stop;
  }
  distributed::MpiHooks context;
  context.forwardedOutput = forwardedOutput;
  return distributed::runMpiMiner(parsed.options, comm, std::cerr, context);
}

}  // namespace

int main(int argc, char** argv) {
  // Before MPI_Init, which sets some of the same variables in a process started alone.
  const bool forwardedOutput = distributed::startedByLauncher();
  // A closed pipe on standard output becomes a failed write that rank 0
  // reports with status 1, not a death by signal without a word.
  std::signal(SIGPIPE, SIG_IGN);
  MPI_Init(&argc, &argv);
  int status = distributed::kExitFailure;
  {
    const distributed::Communicator comm;
    try {
      status = run(argc, argv, comm, forwardedOutput);
    } catch (const std::exception& error) {
      // Every step that can fail is caught and agreed on inside the run; an
      // exception that still gets here may have left the other processes in
      // a collective, and MPI_Finalize would wait for them. Abort the job.
      std::cerr << "apriori-mpi: rank " << comm.rank() << ": " << error.what() << std::endl;
      MPI_Abort(MPI_COMM_WORLD, distributed::kExitFailure);
    } catch (...) {
      std::cerr << "apriori-mpi: rank " << comm.rank() << ": stopped by an unexpected error"
                << std::endl;
      MPI_Abort(MPI_COMM_WORLD, distributed::kExitFailure);
    }
  }
  MPI_Finalize();
  return status;
}
