#include "distributed/mpi_miner.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "data/transaction_matrix.h"
#include "distributed/mpi_context.h"
#include "mining/designs/design.h"
#include "pipeline/run.h"

namespace apriori::distributed {
namespace {

// The bytes of memory each process of this node may count on.
std::uint64_t memoryPerProcess() {
  std::uint64_t local = 1;
  for (const char* name :
       {"OMPI_COMM_WORLD_LOCAL_SIZE", "MPI_LOCALNRANKS", "SLURM_NTASKS_PER_NODE"}) {
    if (const char* value = std::getenv(name); value != nullptr && std::atoll(value) > 0) {
      local = static_cast<std::uint64_t>(std::atoll(value));
      break;
    }
  }
  return data::physicalMemory() / local;
}

// Bytes as whole megabytes, for the reason auto gives.
std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

const mining::Design& autoOverProcesses(std::uint64_t fileBytes, std::uint64_t perProcess,
                                        std::string& why) {
  // A row of item numbers takes about as many bytes in memory as in the
  // file, and eclat's layout about twice that again: allow 8 times the file
  // within half the memory.
  const std::uint64_t needed = fileBytes * 8;
  if (needed <= perProcess / 2) {
    why = "eclat, chosen by auto: every process holds every row (about " + megabytes(needed) +
          " MB of the " + megabytes(perProcess) + " MB each process has)";
    return *mining::findDesign("eclat");
  }
  why = "vertical, chosen by auto: every row in every process would take about " +
        megabytes(needed) + " MB of the " + megabytes(perProcess) +
        " MB each has; each keeps its share and the counts are summed";
  return *mining::findDesign("vertical");
}

int runMpiMiner(const MpiRunOptions& options, const Communicator& comm, std::ostream& err,
                const MpiHooks& hooks) {
  pipeline::RunRequest request = options;
  std::string autoChoice;
  if (request.design == nullptr) {
    // Rank 0's file decides for every process.
    struct stat info {};
    const std::uint64_t bytes =
        comm.rank() == 0 && request.input != "-" && stat(request.input.c_str(), &info) == 0
            ? static_cast<std::uint64_t>(info.st_size)
            : 0;
    const auto shared =
        static_cast<std::uint64_t>(comm.broadcast(static_cast<std::int64_t>(bytes), 0));
    const auto perProcess = static_cast<std::uint64_t>(
        comm.broadcast(static_cast<std::int64_t>(memoryPerProcess()), 0));
    request.design = &autoOverProcesses(shared, perProcess, autoChoice);
  }
  MpiContext context(comm, hooks, request, autoChoice);
  return pipeline::runMining(request, context, err);
}

}  // namespace apriori::distributed
