// What differs between a run in one process and a run over several
// cooperating processes (apriori-mpi): where the transactions come from,
// how a failure in one process becomes the verdict of all, and how counts
// and times combine. A run in one process uses this base class as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mining/miner.h"
#include "pipeline/input.h"
#include "pipeline/run_request.h"
#include "pipeline/run_times.h"

namespace apriori::pipeline {

class ResultsOut;

class RunContext {
 public:
  virtual ~RunContext() = default;

  // This process's transactions (all of them, or its share) with their labels.
  virtual LoadedInput load(const RunRequest& request) { return loadInput(request); }
  // The number of transactions over every process.
  virtual std::int64_t totalTransactions(const data::TransactionList& local) {
    return local.numTransactions();
  }
  // The first non-empty error over the processes ("" when there is none): a
  // failure anywhere stops every process at the same step.
  virtual std::string agree(const std::string& error) { return error; }
  // The slowest process's time.
  virtual double slowest(double seconds) { return seconds; }
  // Runs a step that may throw and agrees on how it went: "" when it went
  // well everywhere, otherwise the first failing process's message, with
  // std::bad_alloc said as `outOfMemory`.
  virtual std::string runAgreed(const std::function<void()>& step, const std::string& outOfMemory);
  // Adds count arrays over the processes while mining, and while checking;
  // null in one process.
  virtual const mining::CountSum* countSum() { return nullptr; }
  virtual const mining::CountSum* checkSum() { return countSum(); }
  // The design's form of the data; a context may prepare a design its own
  // way (apriori-mpi splits eclat's search between its processes).
  virtual std::unique_ptr<mining::Miner> prepare(const mining::Design& design,
                                                 const data::TransactionList& data, int threads) {
    return design.prepare(data, threads);
  }
  // Called in every process once the destination is open, and right before
  // the design mines, with where the results go (null in a process that
  // writes none).
  virtual void outputOpened(ResultsOut*) {}
  virtual void miningStarts(ResultsOut*) {}
  // Called in every process after a successful run: what the speaking
  // process adds on standard error (e.g. timings of the reductions).
  virtual std::string epilogue(const RunTimes&) { return {}; }
  // True in the process that writes the results and the messages.
  virtual bool speaks() const { return true; }
  // The program's name for messages ("apriori-mine").
  virtual std::string program() const { return "apriori-mine"; }
};

}  // namespace apriori::pipeline
