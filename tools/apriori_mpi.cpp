// apriori-mpi: apriori-mine over MPI processes (count distribution). Run as
//   mpirun -np P apriori-mpi FILE --support N|P% --output OUT [--design NAME] [--threads T]
// The options are the shared ones of tools/cli/.
// Each process reads the file once and keeps only its own share, counts
// every candidate on it with T threads, and the counts are summed over the
// processes once per level; rank 0 writes the itemsets, in apriori-mine's
// format and with the file's own item numbers.
// The processes agree on their arguments before any other collective step,
// so that processes started with different ones stop together; rank 0 alone
// prints.
#include <mpi.h>

#include <csignal>
#include <iostream>
#include <sstream>
#include <string>

#include "distributed/collective.h"
#include "distributed/mpi_miner.h"
#include "distributed/option_agreement.h"
#include "distributed/rank_output.h"
#include "tools/cli/run_options.h"

namespace {

// The designs that can mine a share of the transactions each.
const cli::DesignChoice kDesigns{
    .offered = [](const Design& design) { return design.distributable; },
    .withAuto = false,
    .defaultName = "vertical",
    .notOffered = "cannot mine over processes"};

// Parses this process's arguments without a word: every process reaches
// its own verdict, and the processes agree on them before anyone speaks.
distributed::ParsedArguments parse(int argc, char** argv) {
  distributed::ParsedArguments parsed;
  distributed::MpiRunOptions& options = parsed.options;
  std::string supportText;
  std::string designName(kDesigns.defaultName);
  std::string threads = "1";

  CLI::App app{
      "Mines the frequent itemsets of a transaction file over MPI processes: each process reads "
      "the file once (the processes compare checksums of what they read) and keeps only its "
      "share (a byte range moved to line starts), counts every candidate on it, and the counts "
      "are summed once per level. Writes the itemsets like apriori-mine: \"1 3 5 (2480)\", one "
      "a line. Start it with mpirun -np P.",
      "apriori-mpi"};
  cli::addVersion(app);
  app.add_option("file", options.file,
                 "the transaction file; every process opens it, so on several nodes it must be on "
                 "a shared file system or copied to each node (the copies must be identical)")
      ->type_name("FILE")
      ->required();
  cli::addSupport(app, supportText);
  cli::addDesign(app, designName, "how each process mines (see the designs below)");
  CLI::Option* threadsOption =
      cli::addThreads(app, threads, "OpenMP threads in every process (1 by default)");
  CLI::Option* outputOption = cli::addOutput(
      app, options.output,
      "write the itemsets to FILE (from rank 0; replaced only when the run succeeds); needed "
      "under mpirun, which does not report a failed write to standard output");
  app.add_flag("--verify", options.verify,
               "recount the result with the independent checker on every process's share; PASS "
               "or FAIL on standard error, exit status 1 on FAIL");
  cli::addTimes(app, options.timings,
                "load, layout, and per level the candidates, counting with generation (slowest "
                "process), generation, and the reduction (fastest process), by MPI_Wtime");
  app.footer(cli::designList(kDesigns, ", each mining its share of the transactions") +
             "\nEvery process must be given the same options (the file may be a different path to "
             "an identical copy). Exit status (the same in every process): 0 on success; 1 with "
             "one message for a file that a process cannot read, that is malformed in any share "
             "(naming the line), that differs between processes or changes during the run, "
             "options that differ between processes, itemsets for standard output under mpirun, "
             "a thread count a node cannot run, a failed write, or FAIL; 2 for a support or "
             "other arguments of the wrong form or out of range. Running as root needs "
             "OMPI_ALLOW_RUN_AS_ROOT=1 and OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1.");
  const cli::CommandLine line(argc, argv);
  std::ostringstream out;
  std::ostringstream err;
  if (const std::optional<int> stop = line.parse(app, out, err)) {
    parsed.stop = *stop;
    parsed.help = !out.str().empty();
    parsed.text = parsed.help ? out.str() : err.str();
    return parsed;
  }

  cli::Refusal refusal;
  const std::optional<SupportRequest> support = cli::readSupport(supportText, refusal);
  const Design* design = refusal ? nullptr : cli::readDesign(designName, kDesigns, refusal);
  const std::optional<int> threadCount =
      refusal ? std::nullopt : cli::readThreads(*threadsOption, threads, line, refusal, false);
  if (!refusal) {
    refusal =
        cli::refuseEmptyOutput(*outputOption, options.output, line, "file", "- is standard output");
  }
  if (refusal) {
    parsed.stop = refusal.status;
    parsed.text = "apriori-mpi: " + refusal.message + '\n';
    return parsed;
  }
  options.support = *support;
  options.design = design;
  options.threads = *threadCount;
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
