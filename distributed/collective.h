// The collective steps of apriori-mpi over MPI_COMM_WORLD, shaped so that no
// process is ever left waiting: before each collective phase every process
// says whether it got there in order, and a failure anywhere stops all of
// them together with the message of the lowest failing rank.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mining/count_sum.h"

namespace apriori::distributed {

// Another process failed; the processes have already agreed on it, and
// what() is the failing process's message.
class PeerFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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

 private:
  int rank_ = 0;
  int size_ = 1;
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
CountSum mpiCountSum(const Communicator& comm, std::vector<LevelTiming>* timings);

}  // namespace apriori::distributed
