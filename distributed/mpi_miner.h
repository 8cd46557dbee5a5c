// apriori-mpi's run, on every process: the shared run of the tools
// (pipeline/run.h) with what differs over MPI processes: each process reads
// the file once and keeps its share, the processes agree on the file, its
// items and every step's outcome, the designs' counts are summed over them,
// and rank 0 alone writes and speaks, so that all processes stop together.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "console/exit_status.h"
#include "distributed/collective.h"
#include "mining/miner.h"
#include "mining/support_rule.h"

namespace distributed {

struct MpiRunOptions {
  std::string file;
  SupportRequest support;          // checked already; resolved against the total
  const Design* design = nullptr;  // distributable
  int threads = 1;                 // per process, checked against this process's cap here
  std::string output;              // "" or "-" for standard output
  bool verify = false;
  bool timings = false;
};

// Exit statuses, the same as apriori-mine's (console/exit_status.h).
using ::kExitBadSupport;
using ::kExitFailure;

// How the run was started, and a point for tests; neither is an option.
struct MpiHooks {
  // Standard output passes through a launcher (see rank_output.h).
  bool forwardedOutput = false;
  // Tests only: runs in every process once the processes agreed on the
  // file's size and before any of them reads it.
  std::function<void()> afterSizeAgreement;
};

// Returns the exit status, the same in every process. Rank 0 writes the
// itemsets (standard output or options.output) and the messages to `err`.
// The processes must have agreed on `options` (option_agreement.h).
int runMpiMiner(const MpiRunOptions& options, const Communicator& comm, std::ostream& err,
                const MpiHooks& hooks = {});

}  // namespace distributed
