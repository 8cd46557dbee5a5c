// --times of eclat over processes: the run's phases (the slowest process's,
// as the shared run measures them), then one line per process: its units
// and the bytes it wrote, and its time mining, waiting, agreeing on the
// offsets and writing, so that an uneven share or a slow node shows.
#pragma once

#include <string>

#include "distributed/collective.h"
#include "distributed/eclat_ranks.h"
#include "pipeline/run_times.h"

namespace apriori::distributed {

// Collective; the text for rank 0 ("" elsewhere), key=value pairs.
std::string eclatTimes(const Communicator& comm, const EclatRankTimes& mine,
                       const pipeline::RunTimes& run);

}  // namespace apriori::distributed
