/*
 * Replaces one share's counts by those of the whole file and decides whether the explosion warning
 * needs all rows. For each item the processes find the shortest row that holds it, first in their
 * own share and then, by a minimum, in the file. If some item's shortest row is long enough,
 * gatherRows runs on the share and isShare becomes false.
 */
#include "distributed/share_totals.h"

#include <mpi.h>

#include <algorithm>
#include <climits>
#include <span>
#include <vector>

#include "distributed/range_load.h"
#include "pipeline/explosion.h"

namespace apriori::distributed {
namespace {

// The fewest items of a row whose items the explosion warning looks at,
// INT_MAX for none: the shape of run.cpp's warning.
int explosionRowLength(const pipeline::RunRequest& r) {
  pipeline::RunShape shape;
  shape.target = r.target;
  shape.maxSize = r.maxSize;
  shape.design = r.design->name;
  shape.judgesAmongAll = !r.design->foldsPerfectExtensions;
  if (r.rules) {
    shape.rules = true;
    shape.singleConsequent = r.rules->singleConsequent;
    shape.liftAboveOne =
        r.rules->minLift && r.rules->minLift->numerator > r.rules->minLift->denominator;
    shape.ruleCap = r.rules->maxRules.has_value();
  }
  return pipeline::explodingItems(shape);
}

}  // namespace

std::string agreeOnShares(const Communicator& comm, const pipeline::RunRequest& request,
                          data::TransactionList& share, std::int64_t& transactions, bool& isShare) {
  return comm.runAgreed([&] {
    // Agreed first, because it sets the length of shortest, which MPI_Allreduce needs alike in
    // every process.
    share.numItems = static_cast<int>(comm.maxOverRanks(share.numItems));
    transactions = comm.sumOverRanks(share.numTransactions());
    if (transactions > INT_MAX) {
      throw PeerFailure(request.input + ": more than " + std::to_string(INT_MAX) + " transactions");
    }
    const int longRow = explosionRowLength(request);
    if (longRow == INT_MAX) return;
    // An item in rows of 30 here and 4 elsewhere ends as 4; INT_MAX stays for an item in no row.
    std::vector<int> shortest(static_cast<std::size_t>(share.numItems), INT_MAX);
    for (int t = 0; t < share.numTransactions(); ++t) {
      const std::span<const int> row = share.transaction(t);
      for (const int item : row) {
        int& s = shortest[static_cast<std::size_t>(item)];
        s = std::min(s, static_cast<int>(row.size()));
      }
    }
    comm.beforeExchange("find the items of long rows", [] {});
    comm.duringExchange("find the items of long rows", [&] {
      MPI_Allreduce(MPI_IN_PLACE, shortest.data(), share.numItems, MPI_INT, MPI_MIN,
                    MPI_COMM_WORLD);
    });
    // The minima are the same everywhere, so the processes enter gatherRows together or not at
    // all.
    if (std::any_of(shortest.begin(), shortest.end(),
                    [&](int s) { return s != INT_MAX && s >= longRow; })) {
      gatherRows(comm, share);
      isShare = false;
    }
  });
}

}  // namespace apriori::distributed
