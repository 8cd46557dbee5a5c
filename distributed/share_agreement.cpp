/*
 * Takes a file from opening to a parsed share in every process, through a fixed chain of
 * collective checks: opening, size, reading, content, parsing, total row count. Each process takes
 * the same branch at each check because the branch depends on an agreed value, never on a local
 * result alone. A return that only one process took would leave the others waiting in the next
 * collective call.
 */
#include "distributed/share_agreement.h"

#include <climits>
#include <stdexcept>

#include "distributed/share_reader.h"

namespace apriori::distributed {

std::string agreeOnContent(const Communicator& comm, const std::string& path,
                           std::uint64_t checksum, std::uint64_t size) {
  // The casts carry the checksum's 64 bits through a signed broadcast and back unchanged.
  const auto first =
      static_cast<std::uint64_t>(comm.broadcast(static_cast<std::int64_t>(checksum), 0));
  const int differs = comm.firstRankWhere(checksum != first);
  if (differs == comm.size()) return {};
  return path + ": the processes read different contents (rank 0 and rank " +
         std::to_string(differs) + ", both " + std::to_string(size) +
         " bytes); every node needs the same file: a shared file system or identical copies, "
         "unchanged during the run";
}

AgreedShare loadAgreedShare(const Communicator& comm, const std::string& path,
                            const std::function<void()>& afterSizeAgreement) {
  AgreedShare agreed;
  ShareFile file;
  std::string error;
  const bool opened = file.open(path, error);
  const FileAgreement sizes = agreeOnFile(comm, opened, file.size());
  if (sizes.firstFailure < comm.size()) {
    // The message that arrives is the one from the lowest rank that failed to open the file.
    agreed.error = comm.broadcast(error, sizes.firstFailure);
    return agreed;
  }
  if (sizes.smallest != sizes.largest) {
    agreed.error = path + ": the processes see different sizes (" + std::to_string(sizes.smallest) +
                   " and " + std::to_string(sizes.largest) +
                   " bytes); every node needs the same file: a shared file system or identical "
                   "copies, unchanged during the run";
    return agreed;
  }
  if (afterSizeAgreement) afterSizeAgreement();

  ShareLoad share;
  agreed.error = comm.runAgreed([&] {
    share = file.read(comm.rank(), comm.size());
    // Only a fault of the file itself stops here. A parse error waits until the contents have been
    // compared, so differing copies are reported as such and not as a bad line in one of them.
    if (share.fileFault) throw std::runtime_error(share.error);
  });
  if (!agreed.error.empty()) return agreed;
  agreed.error = agreeOnContent(comm, path, share.checksum, file.size());
  if (!agreed.error.empty()) return agreed;

  const bool ok = share.list.has_value();
  const ShareTotals totals = combineShares(comm, ok, ok ? share.list->numTransactions() : 0,
                                           ok ? share.list->numItems : 0);
  if (totals.firstFailure < comm.size()) {
    // Line numbers of the first failing share count the lines of the shares
    // before it, all of which were read.
    const std::int64_t before = comm.sumOfLowerRanks(ok ? share.list->numTransactions() : 0);
    // Every process takes part in the sum above, a failing one adding 0. If ranks 0 and 1 hold 100
    // and 120 rows and rank 2 fails first, `before` is 220 there.
    const std::string mine = ok ? std::string() : renumberLine(share.error, path, before);
    agreed.error = comm.broadcast(mine, totals.firstFailure);
    return agreed;
  }
  // The total is the same in every process, so all of them refuse together without another
  // exchange.
  if (totals.transactions > INT_MAX) {
    agreed.error = path + ": more than " + std::to_string(INT_MAX) + " transactions";
    return agreed;
  }
  agreed.list = std::move(*share.list);
  agreed.transactions = totals.transactions;
  return agreed;
}

}  // namespace apriori::distributed
