// Loading for a search split between processes (eclat_ranks.h): every
// process needs every row. The processes first agree that they opened files
// of one size and the same bytes (a checksum of every byte), so that copies
// per node that differ stop the run. Then each parses its byte range and
// they exchange the rows (range_load.h), or, where the lines are not
// independent (tid-item, stated counts, compressed files), each reads the
// whole file with its own threads and the shared reader of its format
// (pipeline/input.h): either way the rows, labels and messages are
// apriori-mine's. Standard input reaches rank 0 alone: it reads it and
// broadcasts what it read.
#pragma once

#include <functional>

#include "distributed/collective.h"
#include "pipeline/input.h"
#include "pipeline/run_request.h"

namespace apriori::distributed {

// Collective. The error, when there is one, is agreed: the lowest failing
// rank's message, the same in every process. `afterSizeAgreement` as for
// loadAgreedShare (share_agreement.h). With `share`, each process keeps the
// rows of its own range of the file where the format allows
// (loadInRanges), and *share says whether it did, alike in every process.
pipeline::LoadedInput loadEverywhere(const Communicator& comm, const pipeline::RunRequest& request,
                                     const std::function<void()>& afterSizeAgreement = {},
                                     bool* share = nullptr);

// Collective: rank 0's `input` (rows and labels) in every process.
// `numbers`: the labels are the numbers format's.
void broadcastInput(const Communicator& comm, pipeline::LoadedInput& input, bool numbers);

}  // namespace apriori::distributed
