// apriori-mpi's run, on every process: read this process's share, agree on
// the totals, mine with a distributable design whose counts are summed over
// the processes, optionally recount with the checker, and write the
// itemsets from rank 0. Every step that can fail in one process is followed
// by an agreement, so all processes stop together; only rank 0 speaks.
#pragma once

#include <iosfwd>
#include <string>

#include "distributed/collective.h"
#include "mining/designs/design.h"
#include "mining/support_rule.h"

namespace distributed {

struct MpiRunOptions {
  std::string file;
  SupportRequest support;          // checked already; resolved against the total
  const Design* design = nullptr;  // distributable
  int threads = 1;                 // per process, checked against this process's cap here
  std::string output;              // "" for standard output
  bool verify = false;
  bool timings = false;
};

// Exit statuses, the same as apriori-mine's.
constexpr int kExitFailure = 1;     // unreadable or malformed file, failed write, FAIL
constexpr int kExitBadSupport = 2;  // bad --support, or out of range for the file

// Returns the exit status, the same in every process. Rank 0 writes the
// itemsets (standard output or options.output) and the messages to `err`.
int runMpiMiner(const MpiRunOptions& options, const Communicator& comm, std::ostream& err);

}  // namespace distributed
