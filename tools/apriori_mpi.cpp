// apriori-mpi: apriori-mine over MPI processes, with apriori-mine's options. Run as
//   mpirun -np P apriori-mpi FILE --support N|P% --output OUT [--threads T] [...]
// With eclat (the default) every process holds every row and the processes
// split the search: the root's branches are handed out by rank 0 as the
// processes ask, each mined on T threads, and every process writes its own
// branches at their place in the one output file, the bytes apriori-mine
// writes. With the level-wise designs each process keeps a share of the rows
// and the counts are summed once per level (count distribution).
// The processes agree on their arguments before any other collective step,
// so that processes started with different ones stop together; rank 0 alone
// prints.
#include <mpi.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <sstream>
#include <string>

#include "distributed/collective.h"
#include "distributed/mpi_miner.h"
#include "distributed/option_agreement.h"
#include "distributed/rank_output.h"
#include "tools/cli/mining_command.h"

namespace apriori::tools {

namespace {

// Eclat over processes, the level-wise designs that mine a share each, and auto.
const cli::DesignChoice kDesigns{
    .offered =
        [](const mining::Design& design) { return design.distributable || design.name == "eclat"; },
    .withAuto = true,
    .defaultName = "eclat",
    .notOffered = "cannot mine over processes"};

// Parses this process's arguments without a word: every process reaches
// its own verdict, and the processes agree on them before anyone speaks.
distributed::ParsedArguments parse(int argc, char** argv) {
  distributed::ParsedArguments parsed;
  cli::MiningCommand command(
      "Mines the frequent itemsets of a transaction file over MPI processes, with apriori-mine's "
      "options and output. With eclat (the default) every process reads every row and the "
      "processes split the search: rank 0 hands the branches out as processes ask, each mines "
      "its branches on --threads threads and writes them at their place in the one output file, "
      "byte for byte what apriori-mine writes. The level-wise designs (vertical, "
      "count-distribution) keep a share of the rows in each process and sum the counts once per "
      "level, for data that does not fit one process. Start it with mpirun -np P.",
      "apriori-mpi", kDesigns);
  CLI::App& app = command.app();
  app.get_option("file")->description(
      "the transaction file; every process opens it, so on several nodes it must be on a shared "
      "file system or copied to each node (the copies must be identical); - (standard input) is "
      "read by rank 0");
  app.get_option("--threads")->description("OpenMP threads in every process (1 by default)");
  app.get_option("--output")
      ->description(
          "write the itemsets to FILE (one shared file that every process writes its part of; "
          "replaced only when the whole run succeeds); needed under mpirun, which does not report "
          "a failed write to standard output");
  app.get_option("--times")->description(
      "the load, layout, mining and write times, the design chosen, and per process its "
      "share of the work and its time mining, waiting, formatting and writing (eclat) or per "
      "level the counting and the reductions (level-wise), by MPI_Wtime");
  app.footer(cli::designList(kDesigns) +
             "\nauto picks eclat while every process can hold every row, else vertical. Every "
             "process must be given the same options (the file may be a different path to an "
             "identical copy). Exit status (the same in every process): 0 on success; 1 with "
             "one message for a file that a process cannot read, that is malformed (naming the "
             "line), that differs between processes or changes during the run, options that "
             "differ between processes, itemsets for standard output under mpirun, a thread "
             "count a node cannot run, a failed write, a process that died, or FAIL; 2 for a "
             "support or other arguments of the wrong form or out of range. Running as root "
             "needs OMPI_ALLOW_RUN_AS_ROOT=1 and OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1.");
  const cli::CommandLine line(argc, argv);
  std::ostringstream out;
  std::ostringstream err;
  if (const std::optional<int> stop = line.parse(app, out, err)) {
    parsed.stop = *stop;
    parsed.help = !out.str().empty();
    parsed.text = parsed.help ? out.str() : err.str();
    return parsed;
  }
  if (const cli::Refusal refused = command.read(line, parsed.options, false)) {
    parsed.stop = refused.status;
    parsed.text = "apriori-mpi: " + refused.message + '\n';
  }
  return parsed;
}

int run(int argc, char** argv, const distributed::Communicator& comm,
        distributed::MpiHooks& context) {
  const distributed::ParsedArguments parsed = parse(argc, argv);
  // The first collective step: nothing else runs before the processes agree.
  if (const auto stop = distributed::agreeOnArguments(comm, parsed, std::cout, std::cerr)) {
    return *stop;
  }
  return distributed::runMpiMiner(parsed.options, comm, std::cerr, context);
}

}  // namespace

int runMpi(int argc, char** argv) {
  // Before MPI_Init, which sets some of the same variables in a process started alone.
  const bool forwardedOutput = distributed::startedByLauncher();
  // A closed pipe on standard output becomes a failed write that rank 0
  // reports with status 1, not a death by signal without a word.
  std::signal(SIGPIPE, SIG_IGN);
  // Rank 0 hands work out from a thread of its own while it mines.
  int provided = MPI_THREAD_SINGLE;
  const auto beforeInit = std::chrono::steady_clock::now();
  MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
  distributed::MpiHooks context;
  context.forwardedOutput = forwardedOutput;
  context.initialised = std::chrono::steady_clock::now();
  context.initSeconds = std::chrono::duration<double>(*context.initialised - beforeInit).count();
  int status = distributed::kExitFailure;
  {
    const distributed::Communicator comm;
    try {
      status = run(argc, argv, comm, context);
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

}  // namespace apriori::tools

int main(int argc, char** argv) { return apriori::tools::runMpi(argc, argv); }
