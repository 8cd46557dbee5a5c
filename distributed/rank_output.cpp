#include "distributed/rank_output.h"

#include <cstdlib>
#include <new>

namespace apriori::distributed {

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

}  // namespace apriori::distributed
