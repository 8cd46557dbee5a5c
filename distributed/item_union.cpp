#include "distributed/item_union.h"

#include <mpi.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace apriori::distributed {
namespace {

// A presence bit per item number is cheaper than sorting while the item
// range stays within a few times the item occurrences.
bool fitsBitmap(const data::TransactionList& share) {
  return static_cast<std::uint64_t>(share.numItems) <= 8 * share.items.size() + 65536;
}

// One level of the tree: rank r + step hands its list to rank r (r a
// multiple of 2 x step), which merges it into its own; the pairs exchange at
// once. Every process takes part in the agreements, so that one that runs
// out of memory stops them all.
std::string mergeLevel(const Communicator& comm, std::vector<int>& mine, int step) {
  const int rank = comm.rank();
  const bool sends = rank % (2 * step) == step;
  const bool receives = rank % (2 * step) == 0 && rank + step < comm.size();
  std::int64_t incoming = 0;
  if (sends) {
    auto size = static_cast<std::int64_t>(mine.size());
    MPI_Send(&size, 1, MPI_INT64_T, rank - step, 0, MPI_COMM_WORLD);
  } else if (receives) {
    MPI_Recv(&incoming, 1, MPI_INT64_T, rank + step, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  }
  std::vector<int> other;
  std::string error = comm.runAgreed([&] { other.resize(static_cast<std::size_t>(incoming)); });
  if (!error.empty()) return error;
  if (sends) {
    MPI_Send(mine.data(), static_cast<int>(mine.size()), MPI_INT, rank - step, 1, MPI_COMM_WORLD);
  } else if (receives) {
    MPI_Recv(other.data(), static_cast<int>(other.size()), MPI_INT, rank + step, 1, MPI_COMM_WORLD,
             MPI_STATUS_IGNORE);
  }
  return comm.runAgreed([&] {
    if (receives) mine = mergeItems(mine, other);
    if (sends) mine = std::vector<int>();  // the union comes back by broadcast
  });
}

}  // namespace

std::vector<int> distinctItems(const data::TransactionList& share) {
  std::vector<int> items;
  if (fitsBitmap(share)) {
    std::vector<bool> present(static_cast<std::size_t>(share.numItems));
    for (int item : share.items) present[static_cast<std::size_t>(item)] = true;
    for (int item = 0; item < share.numItems; ++item) {
      if (present[static_cast<std::size_t>(item)]) items.push_back(item);
    }
    return items;
  }
  items = share.items;
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  return items;
}

std::vector<int> mergeItems(const std::vector<int>& a, const std::vector<int>& b) {
  std::vector<int> merged;
  merged.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged));
  return merged;
}

ItemUnion agreeOnItems(const Communicator& comm, const data::TransactionList& share) {
  ItemUnion result;
  result.error = comm.runAgreed([&] { result.items = distinctItems(share); });
  if (!result.error.empty()) return result;
  // Up the tree to rank 0, one level per doubling of the step. Each list
  // holds distinct items, so its length fits an int.
  for (int step = 1; step < comm.size(); step *= 2) {
    result.error = mergeLevel(comm, result.items, step);
    if (!result.error.empty()) return result;
  }
  const auto size = comm.broadcast(static_cast<std::int64_t>(result.items.size()), 0);
  result.error = comm.runAgreed([&] { result.items.resize(static_cast<std::size_t>(size)); });
  if (!result.error.empty()) return result;
  MPI_Bcast(result.items.data(), static_cast<int>(size), MPI_INT, 0, MPI_COMM_WORLD);
  return result;
}

bool isIdentity(const std::vector<int>& items) {
  return items.empty() || items.back() == static_cast<int>(items.size()) - 1;
}

void renumberItems(data::TransactionList& share, const std::vector<int>& items) {
  if (isIdentity(items)) {
    share.numItems = static_cast<int>(items.size());
    return;
  }
  if (fitsBitmap(share)) {
    std::vector<int> rank(static_cast<std::size_t>(share.numItems), -1);
    for (std::size_t i = 0; i < items.size() && items[i] < share.numItems; ++i) {
      rank[static_cast<std::size_t>(items[i])] = static_cast<int>(i);
    }
    for (int& item : share.items) item = rank[static_cast<std::size_t>(item)];
  } else {
    for (int& item : share.items) {
      item = static_cast<int>(std::lower_bound(items.begin(), items.end(), item) - items.begin());
    }
  }
  share.numItems = static_cast<int>(items.size());
}

data::ItemLabels unionLabels(const std::vector<int>& items) {
  return data::ItemLabels::numbers(std::vector<std::int64_t>(items.begin(), items.end()));
}

}  // namespace apriori::distributed
