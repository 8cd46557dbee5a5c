// What differs between a run in one process and a run over several
// cooperating processes (apriori-mpi): where the transactions come from,
// how a failure in one process becomes the verdict of all, and how counts
// and times combine. A run in one process uses this base class as it is.
#pragma once

#include <cstdint>
#include <string>

#include "pipeline/input.h"
#include "pipeline/run_request.h"

class RunContext {
 public:
  virtual ~RunContext() = default;

  // This process's transactions (all of them, or its share) with their labels.
  virtual LoadedInput load(const RunRequest& request) { return loadInput(request); }
  // The number of transactions over every process.
  virtual std::int64_t totalTransactions(const TransactionList& local) {
    return local.numTransactions();
  }
  // The first non-empty error over the processes ("" when there is none): a
  // failure anywhere stops every process at the same step.
  virtual std::string agree(const std::string& error) { return error; }
  // The slowest process's time.
  virtual double slowest(double seconds) { return seconds; }
  // Adds count arrays over the processes; null in one process.
  virtual const CountSum* countSum() { return nullptr; }
  // True in the process that writes the results and the messages.
  virtual bool speaks() const { return true; }
  // The program's name for messages ("apriori-mine").
  virtual std::string program() const { return "apriori-mine"; }
};
