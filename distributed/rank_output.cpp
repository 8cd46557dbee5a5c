#include "distributed/rank_output.h"

#include <cstdlib>
#include <new>

#include "distributed/item_union.h"
#include "results/itemset_file.h"

namespace distributed {

bool startedByLauncher() {
  // Open MPI's mpirun, any PMIx launcher (srun --mpi=pmix, prterun), and
  // the PMI-1/2 launchers (MPICH's mpiexec, srun --mpi=pmi2).
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"}) {
    if (std::getenv(name) != nullptr) return true;
  }
  return false;
}

std::string refuseForwardedOutput(const std::string& output, bool forwarded) {
  if (!forwarded || !(output.empty() || output == "-")) return {};
  return "the itemsets need --output FILE under mpirun: standard output passes through mpirun, "
         "which drops what it cannot write (a full disk, a closed pipe) and still ends with "
         "status 0, so a lost itemset would go unnoticed";
}

std::string writeFromRankZero(const Communicator& comm, const FrequentItemsets& result,
                              const ItemLabels& labels, OutputFile& output) {
  std::string error;
  if (comm.rank() == 0) {
    try {
      const FrequentItemsets numbered = withLabelNumbers(result, labels);
      const bool written =
          writeItemsets(numbered, [&](std::string_view chunk) { return output.write(chunk); });
      // The commit flushes, closes and names any write that failed.
      if (!output.commit(error) && error.empty()) error = "cannot write the itemsets";
      if (!written && error.empty()) error = "cannot write the itemsets";
    } catch (const std::bad_alloc&) {
      output.discard();
      error = "not enough memory to write the itemsets";
    } catch (const std::exception& failure) {
      output.discard();
      error = std::string("cannot write the itemsets: ") + failure.what();
    }
  }
  return comm.broadcast(error, 0);
}

}  // namespace distributed
