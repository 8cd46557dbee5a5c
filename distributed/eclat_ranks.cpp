#include "distributed/eclat_ranks.h"

#include <fcntl.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "distributed/work_handout.h"
#include "pipeline/stopwatch.h"

namespace apriori::distributed {

EclatRanks::EclatRanks(const data::TransactionList& data, int threads, const Communicator& comm,
                       bool dynamic)
    : data_(data, threads), transactions_(data.numTransactions()), comm_(comm), dynamic_(dynamic) {
  std::vector<std::uint32_t> support(static_cast<std::size_t>(std::max(0, data.numItems)), 0);
  for (int item : data.items) ++support[static_cast<std::size_t>(item)];
  for (int item : data_.itemOfRank())
    supportOfRank_.push_back(support[static_cast<std::size_t>(item)]);
  // An equal share of the rows each for the root's pairs.
  const auto rows = static_cast<std::size_t>(transactions_);
  const auto rank = static_cast<std::size_t>(comm.rank());
  const auto size = static_cast<std::size_t>(comm.size());
  firstRow_ = rows * rank / size;
  endRow_ = rows * (rank + 1) / size;
}

EclatRanks::EclatRanks(SharedLayout shared, const Communicator& comm, bool dynamic)
    : data_(mining::EclatLayout{}), comm_(comm), dynamic_(dynamic) {
  const std::vector<std::size_t>& tidStart = shared.layout.tidStart;
  for (std::size_t r = 0; r + 1 < tidStart.size(); ++r)
    supportOfRank_.push_back(static_cast<std::uint32_t>(tidStart[r + 1] - tidStart[r]));
  transactions_ = static_cast<int>(shared.layout.rowStart.size()) - 1;
  firstRow_ = shared.firstRow;
  endRow_ = shared.firstRow + shared.rows;
  data_ = mining::EclatData(std::move(shared.layout));
}

std::vector<std::uint32_t> EclatRanks::rootPairs(const mining::MineParams& params) const {
  std::vector<std::uint32_t> pairs = data_.rootPairCounts(params, firstRow_, endRow_);
  // The same in every process: the same root.
  if (pairs.empty()) return pairs;
  comm_.beforeExchange("add up the root's pair counts", [] {});
  comm_.duringExchange("add up the root's pair counts", [&] {
    MPI_Allreduce(MPI_IN_PLACE, pairs.data(), static_cast<int>(pairs.size()), MPI_UINT32_T, MPI_SUM,
                  MPI_COMM_WORLD);
  });
  return pairs;
}

std::vector<double> EclatRanks::branchCosts(std::int64_t minSupport) const {
  // The branches are the frequent items not in every row, in ascending
  // order of support. A branch grows with the branches after it that it may
  // combine with and with its own transactions: a rough measure, enough to
  // hand the large ones out first.
  std::vector<std::uint32_t> frequent;
  for (const std::uint32_t support : supportOfRank_) {
    if (support >= static_cast<std::uint64_t>(std::max<std::int64_t>(1, minSupport)) &&
        support < static_cast<std::uint32_t>(transactions_)) {
      frequent.push_back(support);
    }
  }
  std::vector<double> costs;
  const auto count = static_cast<double>(frequent.size());
  for (std::size_t k = 0; k < frequent.size(); ++k) {
    costs.push_back(static_cast<double>(frequent[k]) * (count - static_cast<double>(k)));
  }
  return costs;
}

void EclatRanks::mine(const mining::MineParams& params, mining::ItemsetReceiver& out) {
  times_ = {};
  if (comm_.size() == 1) {
    pipeline::Stopwatch clock;
    data_.mine(params, out, {}, &trace_);
    times_.mining = clock.seconds();
    return;
  }
  pipeline::Stopwatch clock;
  const ItemsetForm form(*destination_.labels, destination_.format, destination_.transactions,
                         destination_.csvNames);
  // Before any unit is handed out: the handout's thread on rank 0 and a
  // sum on this one would be two threads in MPI at once.
  const std::vector<std::uint32_t> pairs = rootPairs(params);
  mining::EclatOptions options;
  if (!pairs.empty()) options.pairCounts = &pairs;
  // The root's branches grouped finer with more threads. A branch far
  // above a 16th of a process's part is cut, into pieces larger with more
  // threads: the threads of a process split each unit's walk among
  // themselves, and each unit costs them about a millisecond (a walk goes
  // alone for its first half, then wakes them), which many small units
  // would multiply.
  const int threads = std::max(1, params.threads);
  WorkHandout handout(MPI_COMM_WORLD, dynamic_, 16 * threads,
                      CutRule{16, std::max(2, 16 / threads)});
  std::vector<mining::EclatRecording> recorded;
  try {
    const std::vector<double> costs = branchCosts(params.minSupport);
    // Planned once the root is built, which shows what lies below its
    // branches. Where that is cheap, each branch's size is estimated from
    // its children's own classes (two levels seen: the costs, from the
    // supports alone, cannot tell a dense branch from a wide one), and a
    // branch far above a unit's share is cut finer.
    bool planned = false;
    const auto plan = [&](const mining::EclatBranches& branches) {
      std::vector<double> sizes;
      if (branches.cheap()) {
        for (std::size_t k = 0; k < costs.size(); ++k) {
          const int path[] = {static_cast<int>(k) + 1};
          sizes.push_back(1);
          for (double c : branches.childCosts(path)) sizes.back() += c;
        }
      }
      handout.plan(costs, sizes,
                   [&](std::span<const int> path) { return branches.childCosts(path); });
      planned = true;
    };
    recorded = data_.recordEach(
        params, form.sizes(), plan, [&](mining::EclatUnit& unit) { return handout.next(unit); },
        out, options, &trace_);
    // Nothing to search: the units are planned all the same, and empty.
    if (!planned) handout.plan(costs);
  } catch (...) {
    // The others may still ask rank 0 for work, or wait for this process.
    handout.finish();
    throw;
  }
  times_.mining = clock.lap() - handout.waitingSeconds();
  handout.finish();
  times_.waiting = handout.waitingSeconds();
  unitCount_ = handout.unitCount();
  splitUnits_ = handout.splitUnits();
  splitBranches_ = handout.splitBranches();
  times_.splitUnits = static_cast<std::uint64_t>(handout.takenSplit());
  std::vector<RankUnit> units;
  for (std::size_t k = 0; k < recorded.size(); ++k) {
    units.push_back({handout.taken()[k], recorded[k].bytes()});
  }
  times_.units = units.size();
  // Every process recorded its units (a failure elsewhere stops this one here).
  const double before = clock.seconds();
  if (std::string failure = comm_.agreeOnError({}); !failure.empty()) {
    out.close(out.first());
    throw PeerFailure(failure);
  }
  times_.waiting += clock.seconds() - before;
  clock.restart();
  writeUnits(units, recorded, form, params.threads, out);
}

void EclatRanks::writeUnits(const std::vector<RankUnit>& units,
                            const std::vector<mining::EclatRecording>& recorded,
                            const ItemsetForm& form, int threads,
                            mining::ItemsetReceiver& control) {
  pipeline::Stopwatch clock;
  std::string error;
  if (!destination_.path.empty()) {
    const std::vector<std::uint64_t> offsets = agreeOnOffsets(comm_, units, unitCount_);
    // One machine: plain writes into its page cache, from every thread
    // at once; several: MPI-IO, which knows the shared file systems.
    const bool local = comm_.allOnOneNode();
    MPI_File file = MPI_FILE_NULL;
    int fd = -1;
    std::string opened;
    if (local) {
      fd = ::open(destination_.path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) opened = "cannot open " + destination_.path + ": " + std::strerror(errno);
    } else if (const int code = MPI_File_open(MPI_COMM_WORLD, destination_.path.c_str(),
                                              MPI_MODE_WRONLY, MPI_INFO_NULL, &file);
               code != MPI_SUCCESS) {
      char text[MPI_MAX_ERROR_STRING];
      int length = 0;
      MPI_Error_string(code, text, &length);
      opened = "cannot open " + destination_.path + ": " + std::string(text, length);
    }
    if (std::string failure = comm_.agreeOnError(opened); !failure.empty()) {
      if (fd >= 0) ::close(fd);
      if (file != MPI_FILE_NULL) MPI_File_close(&file);
      control.close(control.first());
      throw PeerFailure(failure);
    }
    times_.formatting = clock.lap();
    FileRegions regions(file, fd, destination_.path, destination_.start, form);
    error = comm_.runAgreed([&] {
      for (std::size_t k = 0; k < units.size() && regions.error().empty(); ++k) {
        data_.write(recorded[k], offsets[k], regions, control, threads);
      }
      if (!regions.error().empty()) {
        throw std::runtime_error("cannot write the itemsets (rank " + std::to_string(comm_.rank()) +
                                 "): " + regions.error());
      }
    });
    times_.bytes = regions.written();
    const bool closed = local ? ::close(fd) == 0 : MPI_File_close(&file) == MPI_SUCCESS;
    if (error.empty()) {
      error = comm_.agreeOnError(closed ? std::string()
                                        : "cannot write the itemsets: closing " +
                                              destination_.path + " failed");
    }
    // The receiver writes only what comes before the itemsets (a csv header).
    control.close(control.first());
  } else {
    PackedRegions packer(form);
    std::vector<std::vector<int>> packed;
    error = comm_.runAgreed([&] {
      for (const mining::EclatRecording& unit : recorded) {
        data_.write(unit, 0, packer, control, 1);
        packed.push_back(packer.take());
      }
    });
    times_.itemsets = packer.itemsets();
    if (error.empty()) {
      error = deliverInOrder(comm_, units, packed, unitCount_, control, destination_.everyone);
    } else {
      control.close(control.first());
    }
  }
  times_.writing = clock.seconds();
  if (!error.empty()) throw PeerFailure(error);
}

std::string EclatRanks::choices() const {
  if (comm_.size() == 1) return {};
  std::string split;
  if (splitUnits_ > 0) {
    split = " (" + std::to_string(splitUnits_) + " of them from " + std::to_string(splitBranches_) +
            (splitBranches_ == 1 ? " branch" : " branches") +
            " cut finer, below the root's children)";
  }
  return "eclat over " + std::to_string(comm_.size()) + " processes: the root's branches in " +
         std::to_string(unitCount_) + " units" + split + ", " +
         (dynamic_ ? "handed out by rank 0 as processes ask" : "dealt out in advance") +
         ", each recorded and written at its offset";
}

}  // namespace apriori::distributed
