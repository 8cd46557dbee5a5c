/*
 * Wraps MPI calls on MPI_COMM_WORLD in a protocol for failing together: a local failure becomes a
 * message, a minimum over the ranks picks whose message counts, and that rank broadcasts it.
 * beforeExchange applies this while the processes can still skip an exchange together;
 * duringExchange ends the job, because a process that fails inside can no longer agree with the
 * rest. The collective calls match up by order, so a process that skips one or adds one leaves the
 * others waiting or mismatched.
 */
#include "distributed/collective.h"

#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

#include "pipeline/stopwatch.h"

namespace apriori::distributed {
namespace {

// Three adjacent 64-bit integers, sent as the contiguous MPI type that combineShares builds. A
// change of fields must be made there and in combineTotals as well.
struct Totals {
  std::int64_t firstFailure;
  std::int64_t transactions;
  std::int64_t numItems;
};

// Element-wise: the lowest failing rank, the sum of transactions, the largest item count.
void combineTotals(void* in, void* inout, int* len, MPI_Datatype*) {
  const auto* a = static_cast<const Totals*>(in);
  auto* b = static_cast<Totals*>(inout);
  for (int i = 0; i < *len; ++i) {
    b[i].firstFailure = std::min(a[i].firstFailure, b[i].firstFailure);
    b[i].transactions += a[i].transactions;
    b[i].numItems = std::max(a[i].numItems, b[i].numItems);
  }
}

}  // namespace

Communicator::Communicator() {
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
}

int Communicator::firstRankWhere(bool condition) const {
  // A rank where the condition fails offers size_, which lies above every rank. With 4 processes
  // and the condition true on ranks 1 and 3, the values 4, 1, 4, 3 give 1.
  int mine = condition ? rank_ : size_;
  int first = size_;
  MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  return first;
}

std::string Communicator::agreeOnError(const std::string& error) const {
  const int first = firstRankWhere(!error.empty());
  if (first == size_) return {};
  std::string message = broadcast(error, first);
  return message.empty() ? "failed without a message" : message;
}

std::string Communicator::runAgreed(const std::function<void()>& work) const {
  std::string error;
  try {
    work();
  } catch (const PeerFailure& failure) {
    // The agreement that raised this is complete, so a second one here would be a reduction too
    // many.
    return failure.what();
  } catch (const std::bad_alloc&) {
    // Whichever process ran out, the message says which: nodes differ in memory.
    error = "not enough memory on rank " + std::to_string(rank_);
  } catch (const std::exception& failure) {
    error = failure.what();
    if (error.empty()) error = "failed";
  } catch (...) {
    error = "failed with an unknown exception";
  }
  return agreeOnError(error);
}

std::int64_t Communicator::broadcast(std::int64_t value, int root) const {
  MPI_Bcast(&value, 1, MPI_INT64_T, root, MPI_COMM_WORLD);
  return value;
}

std::string Communicator::broadcast(const std::string& text, int root) const {
  // Messages are one line; a longer text is cut rather than sent in pieces.
  std::int64_t length =
      broadcast(static_cast<std::int64_t>(std::min<std::size_t>(text.size(), 1 << 20)), root);
  // The length travels first so that the receivers can size their buffers. Its cap of 1048576
  // bytes also keeps the cast to int below in range.
  std::string result = rank_ == root ? text.substr(0, static_cast<std::size_t>(length))
                                     : std::string(static_cast<std::size_t>(length), '\0');
  MPI_Bcast(result.data(), static_cast<int>(length), MPI_CHAR, root, MPI_COMM_WORLD);
  return result;
}

std::int64_t Communicator::sumOfLowerRanks(std::int64_t value) const {
  std::int64_t below = 0;
  MPI_Exscan(&value, &below, 1, MPI_INT64_T, MPI_SUM, MPI_COMM_WORLD);
  // MPI leaves rank 0's result undefined.
  return rank_ == 0 ? 0 : below;
}

double Communicator::maxOverRanks(double value) const {
  double result = value;
  MPI_Allreduce(&value, &result, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
  return result;
}

bool Communicator::allOnOneNode() const {
  MPI_Comm node = MPI_COMM_NULL;
  // Groups the processes that can share memory; on a single machine that group is as large as the
  // whole job.
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
  int size = 0;
  MPI_Comm_size(node, &size);
  MPI_Comm_free(&node);
  // The same verdict in every process.
  return firstRankWhere(size != size_) == size_;
}

std::int64_t Communicator::sumOverRanks(std::int64_t value) const {
  std::int64_t result = value;
  MPI_Allreduce(&value, &result, 1, MPI_INT64_T, MPI_SUM, MPI_COMM_WORLD);
  return result;
}

namespace {

std::mutex abortMutex;
// Callers hold abortMutex while they use the returned reference.
std::string& abortRemoval() {
  static std::string path;
  return path;
}

}  // namespace

void Communicator::removeOnAbort(const std::string& path) {
  const std::lock_guard<std::mutex> lock(abortMutex);
  abortRemoval() = path;
}

void Communicator::beforeExchange(std::string_view exchange,
                                  const std::function<void()>& prepare) const {
  std::string error;
  try {
    // The hook runs inside the try, so an exception it throws takes the same path as a real
    // failure.
    if (faultHook_) faultHook_({exchange, false});
    prepare();
  } catch (const PeerFailure&) {
    throw;  // agreed on inside `prepare`
  } catch (const std::bad_alloc&) {
    error = "not enough memory to " + std::string(exchange) + " (on rank " + std::to_string(rank_) +
            ")";
  } catch (const std::exception& failure) {
    error = failure.what();
    if (error.empty()) error = "cannot " + std::string(exchange);
  } catch (...) {
    error = "cannot " + std::string(exchange) + ": an unknown exception";
  }
  // Reached on success too, with an empty error: the other processes are in the same reduction and
  // would wait for this one.
  if (std::string agreed = agreeOnError(error); !agreed.empty()) throw PeerFailure(agreed);
}

void Communicator::duringExchange(std::string_view exchange,
                                  const std::function<void()>& communicate) const {
  std::string error;
  try {
    if (faultHook_) faultHook_({exchange, true});
    communicate();
    return;
  } catch (const std::bad_alloc&) {
    error = "not enough memory to " + std::string(exchange);
  } catch (const std::exception& failure) {
    error = "cannot " + std::string(exchange) + ": " + failure.what();
  } catch (...) {
    error = "cannot " + std::string(exchange) + ": an unknown exception";
  }
  // The others wait inside the exchange: only the job's end frees them.
  std::fprintf(stderr, "apriori-mpi: rank %d: %s; ending every process\n", rank_, error.c_str());
  // Flushing and removing the file come before MPI_Abort, which may end the process without any
  // further cleanup.
  std::fflush(stderr);
  {
    const std::lock_guard<std::mutex> lock(abortMutex);
    if (!abortRemoval().empty()) unlink(abortRemoval().c_str());
  }
  MPI_Abort(MPI_COMM_WORLD, 1);
}

FileAgreement agreeOnFile(const Communicator& comm, bool opened, std::uint64_t size) {
  // One MPI_MAX over three numbers: the lowest failing rank and the smallest
  // size come out negated.
  constexpr std::int64_t kNone = INT64_MIN;
  const auto bytes = static_cast<std::int64_t>(size);
  // With 3 processes that all open the file and see 100, 100 and 90 bytes, the maxima are -3, 100
  // and -90: no failure, largest 100, smallest 90. If rank 1 fails, its -1 beats the -3 of the
  // others.
  std::int64_t values[3] = {-static_cast<std::int64_t>(opened ? comm.size() : comm.rank()),
                            opened ? bytes : kNone, opened ? -bytes : kNone};
  MPI_Allreduce(MPI_IN_PLACE, values, 3, MPI_INT64_T, MPI_MAX, MPI_COMM_WORLD);
  FileAgreement agreement;
  agreement.firstFailure = static_cast<int>(-values[0]);
  // After a failure the sizes stay 0. If no process opened the file, values[2] is still INT64_MIN,
  // which cannot be negated.
  if (agreement.firstFailure == comm.size()) {
    agreement.largest = static_cast<std::uint64_t>(values[1]);
    agreement.smallest = static_cast<std::uint64_t>(-values[2]);
  }
  return agreement;
}

ShareTotals combineShares(const Communicator& comm, bool ok, std::int64_t transactions,
                          std::int64_t numItems) {
  MPI_Datatype type;
  MPI_Type_contiguous(3, MPI_INT64_T, &type);
  MPI_Type_commit(&type);
  MPI_Op op;
  // The 1 declares the operation commutative, which holds for minimum, sum and maximum, so MPI may
  // combine the ranks in any order.
  MPI_Op_create(&combineTotals, 1, &op);
  // A failed rank adds nothing to the totals, so they describe the whole file only when
  // firstFailure equals comm.size().
  Totals mine{ok ? comm.size() : comm.rank(), ok ? transactions : 0, ok ? numItems : 0};
  Totals all{};
  MPI_Allreduce(&mine, &all, 1, type, op, MPI_COMM_WORLD);
  MPI_Op_free(&op);
  MPI_Type_free(&type);
  return {static_cast<int>(all.firstFailure), all.transactions, all.numItems};
}

// The returned function refers to `comm` and `timings`, so both must outlive it. The clock and the
// end of the last sum sit behind shared pointers, so that copies of the function continue one
// timeline.
mining::CountSum mpiCountSum(const Communicator& comm, std::vector<LevelTiming>* timings) {
  // The run's one clock: seconds since the sum was made.
  const auto clock = std::make_shared<pipeline::Stopwatch>();
  auto last = std::make_shared<double>(0.0);
  return [&comm, timings, clock, last](std::span<std::int64_t> counts) {
    const double entered = clock->seconds();
    // Getting here counts as success, hence the empty error. A process that failed earlier and
    // reports it through agreeOnError meets the others in this call, before they enter the sum.
    if (std::string failure = comm.agreeOnError({}); !failure.empty()) throw PeerFailure(failure);
    // A count beyond int goes in pieces; every level of a real run fits in one.
    for (std::size_t done = 0; done < counts.size();) {
      // The pieces match only if every process passes an array of the same length.
      const std::size_t n = std::min<std::size_t>(counts.size() - done, INT_MAX);
      MPI_Allreduce(MPI_IN_PLACE, counts.data() + done, static_cast<int>(n), MPI_INT64_T, MPI_SUM,
                    MPI_COMM_WORLD);
      done += n;
    }
    const double left = clock->seconds();
    if (timings != nullptr) {
      // If the last sum ended at 2.0 s, this one was entered at 5.0 and left at 5.5, compute is
      // 3.0 and reduction 0.5. The agreement above falls within the reduction time.
      timings->push_back(
          {static_cast<std::int64_t>(counts.size()), entered - *last, left - entered});
    }
    *last = left;
  };
}

}  // namespace apriori::distributed
