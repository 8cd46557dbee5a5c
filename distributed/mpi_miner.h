// apriori-mpi's run, on every process: the shared run of the tools
// (pipeline/run.h) with what differs over MPI processes. With eclat (the
// default) every process reads every row and the processes split the search
// (eclat_ranks.h); with the level-wise designs each keeps its share of the
// rows and the designs' counts are summed over the processes (count
// distribution). The processes agree on the file and every step's outcome,
// and rank 0 alone speaks, so that all processes stop together.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "console/exit_status.h"
#include "distributed/collective.h"
#include "mining/miner.h"
#include "mining/support_rule.h"
#include "pipeline/run_request.h"

namespace apriori::distributed {

// apriori-mine's request: the same options. design null is "auto".
using MpiRunOptions = pipeline::RunRequest;

// Exit statuses, the same as apriori-mine's (console/exit_status.h).
using console::kExitBadSupport;
using console::kExitFailure;

// How the run was started, and points for tests; none is an option.
struct MpiHooks {
  // Standard output passes through a launcher (see rank_output.h).
  bool forwardedOutput = false;
  // Tests only: runs in every process once the processes agreed on the
  // file's size and before any of them reads it.
  std::function<void()> afterSizeAgreement;
  // Tests only: eclat's units dealt out in advance instead of handed out.
  bool dealt = false;
  // For --times: when MPI_Init returned in this process, and how long it
  // took; the run's own time counts from then to the end of the rename.
  std::optional<std::chrono::steady_clock::time_point> initialised;
  double initSeconds = 0;
};

// The design "auto" stands for over processes: eclat while every process
// can hold every row (`fileBytes` of input, `perProcess` bytes of memory
// for each process on a node), else the level-wise vertical, which keeps a
// share. `why` says which and why, for --times.
const mining::Design& autoOverProcesses(std::uint64_t fileBytes, std::uint64_t perProcess,
                                        std::string& why);

// Returns the exit status, the same in every process. Rank 0 writes the
// messages to `err`; the itemsets go to one shared file (eclat) or are
// written by rank 0. The processes must have agreed on `options`
// (option_agreement.h).
int runMpiMiner(const MpiRunOptions& options, const Communicator& comm, std::ostream& err,
                const MpiHooks& hooks = {});

}  // namespace apriori::distributed
