/*
 * Plans the units of a search and gives each to one process, either on request or by a deal
 * computed in advance. The constructor starts a server thread on rank 0, plan() fills the units
 * and their order and releases that server, next() fetches units, and finish() closes the handout
 * and joins the thread. Rank 0's miners and its server draw from one atomic counter, so no unit
 * goes out twice. Plan once, before the planned units are fetched, since the counts and the deal
 * are added to and not reset.
 */
#include "distributed/work_handout.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <numeric>

#include "pipeline/stopwatch.h"

namespace apriori::distributed {
namespace {

constexpr int kAsk = 1;   // to rank 0: 0 for a unit, 1 for done
constexpr int kGive = 2;  // from rank 0: a unit's index, -1 for none
constexpr int kWantUnit = 0;
constexpr int kDone = 1;

void pause() {
  // Rank 0's server waits for requests without taking a core from the miners.
  const timespec step{0, 20000};
  nanosleep(&step, nullptr);
}

}  // namespace

// The running sum is not reset at a cut; it is compared with the next multiple of total / `units`.
// Costs 6, 1, 1, 1, 1 in 2 units have cuts at 5 and 10 and a widest range of 3: [0, 1) ends on
// cost, [1, 4) on width and [4, 5) on the last branch, three ranges in all.
std::vector<BranchRange> unitRanges(std::span<const double> costs, int units) {
  std::vector<BranchRange> ranges;
  const double total = std::accumulate(costs.begin(), costs.end(), 0.0);
  const int count = static_cast<int>(costs.size());
  // Returning here also keeps the clamp below valid, which needs an upper bound of at least 1.
  if (count == 0) return ranges;
  units = std::clamp(units, 1, count);
  // The estimate is rough: a unit also takes no more than its share of the
  // children, so that a run of underestimated branches stays small.
  const int widest = (count + units - 1) / units;
  double sum = 0;
  int begin = 0;
  for (int k = 0; k < count; ++k) {
    sum += costs[static_cast<std::size_t>(k)];
    const double cut = total * static_cast<double>(ranges.size() + 1) / units;
    if (k + 1 == count || sum >= cut || k + 1 - begin >= widest) {
      ranges.push_back({begin, k + 1});
      begin = k + 1;
    }
  }
  return ranges;
}

std::vector<int> largestFirst(std::span<const double> costs, std::span<const BranchRange> units) {
  std::vector<double> unitCost;
  for (const BranchRange& u : units) {
    unitCost.push_back(std::accumulate(costs.begin() + u.begin, costs.begin() + u.end, 0.0));
  }
  return largestFirst(unitCost);
}

std::vector<int> largestFirst(std::span<const double> unitCost) {
  std::vector<int> order(unitCost.size());
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps ties in index order, so equal plans give equal orders in every process:
  // costs 2, 5, 5 give 1, 2, 0.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return unitCost[static_cast<std::size_t>(a)] > unitCost[static_cast<std::size_t>(b)];
  });
  return order;
}

WorkHandout::WorkHandout(MPI_Comm world, bool dynamic, int unitsPerProcess, CutRule cutPerProcess)
    : dynamic_(dynamic),
      unitsPerProcess_(std::max(1, unitsPerProcess)),
      cutPerProcess_(cutPerProcess) {
  // The duplicate keeps these messages apart from other traffic on `world`. The server starts last
  // because it uses the communicator, rank and size.
  MPI_Comm_dup(world, &comm_);
  MPI_Comm_rank(comm_, &rank_);
  MPI_Comm_size(comm_, &size_);
  if (dynamic_ && rank_ == 0 && size_ > 1) server_ = std::thread([this] { serve(); });
}

WorkHandout::~WorkHandout() {
  // The server must be joined before its communicator is freed.
  finish();
  MPI_Comm_free(&comm_);
}

void WorkHandout::plan(std::span<const double> costs, std::span<const double> sizes,
                       const ChildCosts& below) {
  // Every process computes the same plan from the same root.
  const CutRule cut{std::max(1, cutPerProcess_.shares) * size_,
                    std::max(1, cutPerProcess_.pieces) * size_};
  units_ = planUnits(costs, sizes, unitsPerProcess_ * size_, cut, below);
  std::vector<double> unitCost;
  for (const PlannedUnit& unit : units_) {
    unitCost.push_back(unit.cost);
    if (!unit.split) continue;
    ++splitUnits_;
    // A cut branch has one unit with a path of length 1 that carries the node itself, so this
    // counts each such branch once.
    if (unit.unit.path.size() == 1 && unit.unit.withNode) ++splitBranches_;
  }
  order_ = largestFirst(unitCost);
  if (!dynamic_) {
    // Dealt in advance: each unit, largest first, to the least loaded process.
    std::vector<double> load(static_cast<std::size_t>(size_), 0.0);
    // Every process computes the whole deal and keeps its own part, so no messages are needed.
    // Ties go to the lowest rank: costs 5, 4, 3, 2 on two processes give rank 0 the units of 5 and
    // 2, and rank 1 those of 4 and 3.
    for (int unit : order_) {
      const auto least =
          static_cast<int>(std::min_element(load.begin(), load.end()) - load.begin());
      load[static_cast<std::size_t>(least)] += unitCost[static_cast<std::size_t>(unit)];
      if (least == rank_) mine_.push_back(unit);
    }
  }
  {
    // Set only after the units and their order are complete, because take() reads the order
    // without a lock.
    const std::lock_guard<std::mutex> lock(mutex_);
    ready_ = true;
  }
  planned_.notify_all();
}

int WorkHandout::take() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return -1;
  }
  const std::size_t at = next_.fetch_add(1);
  return at < order_.size() ? order_[at] : -1;
}

bool WorkHandout::next(mining::EclatUnit& next) {
  // One thread at a time: the requests to rank 0 are MPI calls.
  const std::lock_guard<std::mutex> lock(nextMutex_);
  // Branch 0 is not in the plan, so rank 0 gets it on its first call, with or without a server.
  if (rank_ == 0 && !rootGiven_) {
    rootGiven_ = true;
    taken_.push_back(-1);
    next = {{}, 0, 1, false};
    return true;
  }
  int unit = -1;
  if (size_ == 1 || (dynamic_ && rank_ == 0)) {
    unit = take();
  } else if (!dynamic_) {
    unit = dealt_ < mine_.size() ? mine_[dealt_++] : -1;
  } else if (asking_) {
    pipeline::Stopwatch clock;
    int request = kWantUnit;
    MPI_Send(&request, 1, MPI_INT, 0, kAsk, comm_);
    MPI_Recv(&unit, 1, MPI_INT, 0, kGive, comm_, MPI_STATUS_IGNORE);
    waiting_ += clock.seconds();
    // After the first -1 the other threads of this process return without sending another request.
    asking_ = unit >= 0;
  }
  if (unit < 0) return false;
  taken_.push_back(unit);
  const PlannedUnit& planned = units_[static_cast<std::size_t>(unit)];
  if (planned.split) ++takenSplit_;
  next = planned.unit;
  return true;
}

// A single receive is open at a time, and it is posted again only after `message` has been used.
// The loop ends after size - 1 done messages, 3 for 4 processes, and leaves no receive pending.
void WorkHandout::serve() {
  int message = 0;
  MPI_Request request = MPI_REQUEST_NULL;
  int done = 0;
  MPI_Irecv(&message, 1, MPI_INT, MPI_ANY_SOURCE, kAsk, comm_, &request);
  while (done < size_ - 1) {
    int arrived = 0;
    MPI_Status status;
    MPI_Test(&request, &arrived, &status);
    if (arrived == 0) {
      pause();
      continue;
    }
    if (message == kDone) {
      ++done;
    } else {
      {
        // A request may arrive before rank 0 has planned. finish() sets the flag too, so a run
        // that failed before plan() still gets its answer, -1.
        std::unique_lock<std::mutex> lock(mutex_);
        planned_.wait(lock, [this] { return ready_; });
      }
      int unit = take();
      MPI_Send(&unit, 1, MPI_INT, status.MPI_SOURCE, kGive, comm_);
    }
    if (done < size_ - 1) {
      MPI_Irecv(&message, 1, MPI_INT, MPI_ANY_SOURCE, kAsk, comm_, &request);
    }
  }
}

// Rank 0 blocks here until every other process has sent its done message, so a process that fails
// must call this too. A repeated call, such as the destructor's, does nothing.
void WorkHandout::finish() {
  if (finished_) return;
  finished_ = true;
  if (size_ == 1) return;
  pipeline::Stopwatch clock;
  if (rank_ == 0) {
    {
      // The lock must be released before the join, since the server needs the same mutex to answer
      // the remaining requests.
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      ready_ = true;
    }
    planned_.notify_all();
    if (server_.joinable()) server_.join();
  } else if (dynamic_) {
    int request = kDone;
    MPI_Send(&request, 1, MPI_INT, 0, kAsk, comm_);
  }
  waiting_ += clock.seconds();
}

}  // namespace apriori::distributed
