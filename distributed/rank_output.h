// Where apriori-mpi's itemsets go. Rank 0 alone writes them, through the
// atomic output file, and checks every write, the flush and the close; the
// processes then agree on the outcome. Under a launcher (mpirun, srun) a
// process's standard output is a pipe to the launcher, which forwards what
// it gets and drops what it cannot write (a full disk, a closed pipe) while
// the job still ends with status 0: no process can see that loss. So there
// the itemsets need --output; run without a launcher (one process),
// standard output is the process's own and is checked like a file.
#pragma once

#include <string>

namespace apriori::distributed {

// Whether a launcher started this process: its variables are in the
// environment before MPI_Init (a process started alone gets some only from
// MPI_Init). Call it before MPI_Init.
bool startedByLauncher();

// Empty when the itemsets may go to `output` ("" or "-" for standard
// output); otherwise the message that refuses forwarded standard output.
std::string refuseForwardedOutput(const std::string& output, bool forwarded);

}  // namespace apriori::distributed
