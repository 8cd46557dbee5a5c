#include "distributed/eclat_ranks.h"

#include <mpi.h>

#include <algorithm>

#include "pipeline/stopwatch.h"

namespace apriori::distributed {

EclatRanks::EclatRanks(const TransactionList& data, int threads, const Communicator& comm,
                       bool dynamic)
    : data_(data, threads), comm_(comm), dynamic_(dynamic) {}

void EclatRanks::mine(const MineParams& params, ItemsetReceiver& out) {
  times_ = {};
  if (comm_.size() == 1) {
    Stopwatch clock;
    data_.mine(params, out, {}, &trace_);
    times_.mining = clock.seconds();
    return;
  }
  Stopwatch clock;
  // Formatted as mined when every process writes its own units.
  const bool shared = !destination_.file.path.empty();
  // Each thread of each process takes units of its own.
  WorkHandout handout(MPI_COMM_WORLD, dynamic_, shared ? &destination_.form : nullptr,
                      16 * std::max(1, params.threads));
  PackedItemsets rootPacked;
  std::unique_ptr<TextUnit> rootText;
  if (shared) rootText = std::make_unique<TextUnit>(destination_.form);
  ItemsetReceiver& root = shared ? static_cast<ItemsetReceiver&>(*rootText) : rootPacked;
  EclatOptions options;
  options.share = &handout;
  try {
    data_.mine(params, root, options, &trace_);
  } catch (...) {
    // The others may still ask rank 0 for work, or wait for this process.
    handout.finish();
    throw;
  }
  times_.mining = clock.lap() - handout.waitingSeconds();
  handout.finish();
  times_.waiting = handout.waitingSeconds();
  unitCount_ = handout.unitCount();
  times_.units = handout.units().size();
  // Every process mined its units (a failure elsewhere stops this one here).
  const double before = clock.seconds();
  if (std::string failure = comm_.agreeOnError({}); !failure.empty()) {
    out.close(out.first());
    throw PeerFailure(failure);
  }
  times_.waiting += clock.seconds() - before;
  clock.restart();

  RankUnits units;
  units.units = &handout.units();
  units.unitCount = unitCount_;
  if (comm_.rank() == 0) {
    units.rootText = rootText.get();
    units.rootPacked = &rootPacked;
  }
  std::string error;
  if (shared) {
    const SharedWrite written = writeShared(comm_, units, destination_.file);
    times_.formatting = written.formatting;
    times_.writing = written.writing;
    times_.bytes = written.bytes;
    for (const WorkHandout::Unit& unit : handout.units()) times_.itemsets += unit.text->itemsets();
    if (rootText) times_.itemsets += rootText->itemsets();
    error = written.error;
    // The receiver writes only what comes before the itemsets (a csv header).
    out.close(out.first());
  } else {
    for (const WorkHandout::Unit& unit : handout.units()) times_.itemsets += unit.items->itemsets();
    times_.itemsets += rootPacked.itemsets();
    error = deliverInOrder(comm_, units, out, destination_.everyone);
    times_.writing = clock.seconds();
  }
  if (!error.empty()) throw PeerFailure(error);
}

std::string EclatRanks::choices() const {
  if (comm_.size() == 1) return {};
  return "eclat over " + std::to_string(comm_.size()) + " processes: the root's children in " +
         std::to_string(unitCount_) + " units, " +
         (dynamic_ ? "handed out by rank 0 as processes ask" : "dealt out in advance");
}

}  // namespace apriori::distributed
