/*
 * Merges the per-level times that each process measured into one set of levels, and prints that
 * set as key=value lines. combineTimings reduces the arrays across the processes and fills only
 * the process count and the levels; the other run-wide fields keep their defaults until the caller
 * sets them. The three totals are summed from the levels on each call.
 */
#include "distributed/run_timings.h"

#include <mpi.h>

#include <algorithm>
#include <cstdio>

namespace apriori::distributed {

double RunTimings::counting() const {
  double total = 0;
  // The clamp matters for levels filled in elsewhere, as combineTimings already caps generation at
  // compute.
  for (const Level& level : levels) total += std::max(0.0, level.compute - level.generation);
  return total;
}

double RunTimings::generation() const {
  double total = 0;
  for (const Level& level : levels) total += level.generation;
  return total;
}

double RunTimings::reduction() const {
  double total = 0;
  for (const Level& level : levels) total += level.reduction;
  return total;
}

RunTimings combineTimings(const Communicator& comm, const std::vector<LevelTiming>& mine,
                          const std::vector<double>& generation) {
  RunTimings timings;
  timings.processes = comm.size();
  // Every process made the same sums, so the arrays line up.
  const std::size_t n = mine.size();
  std::vector<double> compute(n), reduction(n);
  for (std::size_t i = 0; i < n; ++i) {
    compute[i] = mine[i].compute;
    reduction[i] = mine[i].reduction;
  }
  const int count = static_cast<int>(n);
  // Both reductions need the same element count in every process, and the same order of calls.
  MPI_Allreduce(MPI_IN_PLACE, compute.data(), count, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
  // The minimum, because a process that reaches the sum early also counts its wait for the slower
  // ones.
  MPI_Allreduce(MPI_IN_PLACE, reduction.data(), count, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
  for (std::size_t i = 0; i < n; ++i) {
    RunTimings::Level level;
    level.candidates = mine[i].candidates;
    level.compute = compute[i];
    level.reduction = reduction[i];
    // This is the process's own figure, not a reduced one. A level past the end of `generation`
    // keeps 0, and with compute 0.4 a generation of 0.5 is stored as 0.4, so counting comes to 0.
    if (i < generation.size()) level.generation = std::min(generation[i], level.compute);
    timings.levels.push_back(level);
  }
  return timings;
}

std::string formatTimings(const RunTimings& t) {
  char line[512];
  std::snprintf(line, sizeof line,
                "timings: processes=%d threads=%d transactions=%lld load=%.6f layout=%.6f "
                "mining=%.6f counting=%.6f generation=%.6f reduction=%.6f\n",
                t.processes, t.threads, static_cast<long long>(t.transactions), t.load, t.layout,
                t.mining, t.counting(), t.generation(), t.reduction());
  std::string text = line;
  for (std::size_t i = 0; i < t.levels.size(); ++i) {
    const RunTimings::Level& level = t.levels[i];
    std::snprintf(line, sizeof line,
                  "level=%zu candidates=%lld compute=%.6f generation=%.6f reduction=%.6f\n", i + 1,
                  static_cast<long long>(level.candidates), level.compute, level.generation,
                  level.reduction);
    text += line;
  }
  return text;
}

}  // namespace apriori::distributed
