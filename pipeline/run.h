// The one run of the tools: load -> support -> design -> prepare -> mine ->
// (verify) -> write, each step timed by one clock, each failure ending the
// run with one message and a status. apriori-mine runs it as it is;
// apriori-mpi runs it in every process with a RunContext that adds the
// agreements and reductions between processes; apriori-compare uses its
// steps (loadInput, resolveMinSupport, prepareAndMine) for each of its runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "mining/miner.h"
#include "pipeline/run_context.h"
#include "pipeline/run_request.h"

namespace apriori::pipeline {

// One design's preparation and mining of loaded data into a receiver, timed.
struct MiningRun {
  double layoutSeconds = 0;
  std::size_t layoutBytes = 0;
  double miningSeconds = 0;
  std::string choices;  // what the design chose, if it says
};
MiningRun prepareAndMine(const mining::Design& design, const data::TransactionList& data,
                         const mining::MineParams& params, mining::ItemsetReceiver& out);

// Runs the request; messages go to `err` (only where context.speaks()).
// Returns the exit status, the same in every process.
int runMining(const RunRequest& request, RunContext& context, std::ostream& err);

}  // namespace apriori::pipeline
