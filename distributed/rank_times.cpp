/*
 * Gathers eight figures from each process onto rank 0, which formats one line of the run's phases
 * and then one line per rank, in rank order. Every process has to make the call, since the gather
 * is collective; the others return an empty string.
 */
#include "distributed/rank_times.h"

#include <mpi.h>

#include <cstdio>
#include <vector>

namespace apriori::distributed {

std::string eclatTimes(const Communicator& comm, const EclatRankTimes& mine,
                       const pipeline::RunTimes& run) {
  constexpr int kFields = 8;
  // The position is the only label a value has: the row formatting below picks them out as v[0] to
  // v[7], so a reordering must change both. Counts travel as doubles, exact up to 2^53.
  const double values[kFields] = {mine.mining,
                                  mine.waiting,
                                  mine.formatting,
                                  mine.writing,
                                  static_cast<double>(mine.units),
                                  static_cast<double>(mine.itemsets),
                                  static_cast<double>(mine.bytes),
                                  static_cast<double>(mine.splitUnits)};
  std::vector<double> all;
  comm.beforeExchange("collect the timings", [&] {
    if (comm.rank() == 0) all.resize(static_cast<std::size_t>(kFields * comm.size()));
  });
  comm.duringExchange("collect the timings", [&] {
    MPI_Gather(values, kFields, MPI_DOUBLE, all.data(), kFields, MPI_DOUBLE, 0, MPI_COMM_WORLD);
  });
  if (comm.rank() != 0) return {};
  char line[400];
  std::snprintf(line, sizeof line,
                "timings: design=eclat processes=%d load=%.6f layout=%.6f mining=%.6f "
                "write=%.6f\n",
                comm.size(), run.load, run.layout, run.mining, run.write);
  std::string text = line;
  for (int r = 0; r < comm.size(); ++r) {
    // Rank r's block starts at 8 * r: for rank 2, v[4], its units, is all[20].
    const double* v = all.data() + static_cast<std::ptrdiff_t>(kFields) * r;
    std::snprintf(line, sizeof line,
                  "rank=%d units=%.0f split=%.0f bytes=%.0f mining=%.6f waiting=%.6f "
                  "offsets=%.6f writing=%.6f\n",
                  r, v[4], v[7], v[6], v[0], v[1], v[2], v[3]);
    text += line;
  }
  return text;
}

}  // namespace apriori::distributed
