// Where the time of an apriori-mpi run goes: load, layout, and per level
// the counting, the candidate generation and the reduction of the counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "distributed/collective.h"

namespace apriori::distributed {

struct RunTimings {
  int processes = 1;
  int threads = 1;
  std::int64_t transactions = 0;
  double load = 0;    // reading the shares and agreeing on the totals (slowest process)
  double layout = 0;  // the design's layout of the share (slowest process)
  double mining = 0;  // the whole mining (slowest process)
  struct Level {
    std::int64_t candidates = 0;
    double compute = 0;     // slowest process: candidate generation and counting
    double reduction = 0;   // fastest process's time in the sum: the communication itself
    double generation = 0;  // the join and prune that made this level's candidates
  };
  std::vector<Level> levels;

  double counting() const;    // compute minus generation, over every level
  double generation() const;  // over every level
  double reduction() const;   // over every level
};

// Combines every process's view of the sums (a collective: every process
// calls it). `generation`, when given, holds the seconds the design spent
// making each level's candidates (level k at k - 1).
RunTimings combineTimings(const Communicator& comm, const std::vector<LevelTiming>& mine,
                          const std::vector<double>& generation = {});

// "timings: processes=2 threads=1 ..." then one "level=K ..." line per level,
// key=value pairs that scripts read and people can.
std::string formatTimings(const RunTimings& timings);

}  // namespace apriori::distributed
