// The collective steps of apriori-mpi over MPI_COMM_WORLD, shaped so that no
// process is ever left waiting: before each collective phase every process
// says whether it got there in order, and a failure anywhere stops all of
// them together with the message of the lowest failing rank.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mining/count_sum.h"

namespace apriori::distributed {

// Another process failed; the processes have already agreed on it, and
// what() is the failing process's message.
class PeerFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A step where the processes exchange data, for a test's fault hook:
// `exchange` is what the step does ("exchange the rows"), `inside` whether
// every process has already entered the exchange (see duringExchange).
struct ExchangePoint {
  std::string_view exchange;
  bool inside = false;
};
using FaultHook = std::function<void(const ExchangePoint&)>;

class Communicator {
 public:
  Communicator();  // MPI must be initialised
  int rank() const { return rank_; }
  int size() const { return size_; }

  // In every process, the message of the lowest rank whose `error` is not
  // empty; empty when every process succeeded. One MPI_Allreduce, and one
  // broadcast of the message on failure.
  std::string agreeOnError(const std::string& error) const;

  // Runs `work` and agrees on how it went: the message of the lowest failing
  // rank, or empty. An exception is caught and becomes the message
  // (std::bad_alloc: "not enough memory on rank R"); a PeerFailure means the
  // agreement already happened inside `work`.
  std::string runAgreed(const std::function<void()>& work) const;

  // The lowest rank where `condition` holds, size() when none. One MPI_Allreduce.
  int firstRankWhere(bool condition) const;

  // `value` of rank `root` in every process.
  std::int64_t broadcast(std::int64_t value, int root) const;
  std::string broadcast(const std::string& text, int root) const;
  // Sum of `value` over the ranks below this one (0 on rank 0).
  std::int64_t sumOfLowerRanks(std::int64_t value) const;
  // Largest `value` over all ranks.
  double maxOverRanks(double value) const;
  // Whether every process runs on this machine (MPI_COMM_TYPE_SHARED).
  bool allOnOneNode() const;
  // Sum of `value` over all ranks.
  std::int64_t sumOverRanks(std::int64_t value) const;

  // The two halves of every exchange, so that no process is left waiting
  // inside one. beforeExchange runs `prepare` (what may fail: the buffers
  // the exchange needs, the local work it sends) and agrees on it: a
  // failure anywhere throws PeerFailure in every process with the lowest
  // failing rank's message ("not enough memory to EXCHANGE (on rank R)"
  // for std::bad_alloc), so that all skip the exchange together.
  void beforeExchange(std::string_view exchange, const std::function<void()>& prepare) const;
  // duringExchange runs `communicate`, the exchange that every process has
  // entered. A failure there cannot be agreed on (the others wait inside
  // the exchange for this process): the failing process says so on
  // standard error ("apriori-mpi: rank R: not enough memory to EXCHANGE"),
  // removes the run's temporary output and ends the job with MPI_Abort
  // (status 1 in every process).
  void duringExchange(std::string_view exchange, const std::function<void()>& communicate) const;

  // Tests only: runs at the start of both halves of every exchange.
  void setFaultHook(FaultHook hook) { faultHook_ = std::move(hook); }
  // The file duringExchange removes before it ends the job (empty: none).
  static void removeOnAbort(const std::string& path);

 private:
  int rank_ = 0;
  int size_ = 1;
  FaultHook faultHook_;
};

// Whether every process opened the file, and the sizes they saw: a copy per
// node that differs, or a file that changed, would give shares that do not meet.
struct FileAgreement {
  int firstFailure = 0;  // lowest rank that could not open the file; size() if none
  std::uint64_t smallest = 0;
  std::uint64_t largest = 0;
};
FileAgreement agreeOnFile(const Communicator& comm, bool opened, std::uint64_t size);

// What the processes' shares of a file add up to, found in one reduction.
struct ShareTotals {
  int firstFailure = 0;           // lowest rank that could not read its share; size() if none
  std::int64_t transactions = 0;  // summed over the shares
  std::int64_t numItems = 0;      // largest over the shares
};
ShareTotals combineShares(const Communicator& comm, bool ok, std::int64_t transactions,
                          std::int64_t numItems);

// One counting level as the count sum saw it.
struct LevelTiming {
  std::int64_t candidates = 0;  // length of the count array
  double compute = 0;    // seconds since the previous sum (or the start): generation + counting
  double reduction = 0;  // seconds in the sum, waiting for the slowest process included
};

// The count sum of a run over MPI: checks that every process reached it
// (throws PeerFailure otherwise), then one MPI_Allreduce of the array
// (MPI_INT64_T, MPI_SUM). Appends one LevelTiming per call to `timings`
// when given; the first compute interval counts from the sum's creation.
mining::CountSum mpiCountSum(const Communicator& comm, std::vector<LevelTiming>* timings);

}  // namespace apriori::distributed
