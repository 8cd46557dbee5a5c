// Counting the candidates of levels 3 on, one prefix group at a time, with
// no level's sets kept between levels.
//
// The candidates joined from a group with prefix P (k - 1 items) are pairs
// of its members P + x, P + y. A thread takes a run of a group's candidates,
// builds set(P) by intersecting P's item sets (the smallest first), then
// set(P + x) = set(P) AND set(x) for each member the run uses, into buffers of
// its own that it reuses run after run, and counts |set(P + x) AND set(P + y)|.
// Keeping each level's sets instead costs a fresh page for every 4 KB written,
// which on this kind of machine (about 13 us a page) outweighs recomputing a
// prefix from the item sets many times over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "mining/designs/level_loop.h"
#include "mining/designs/vertical.h"

namespace vertical_detail {

// Sets built for the members, by form.
struct GroupTrace {
  std::size_t bitsets = 0;
  std::size_t tidLists = 0;
};

// counts[c] = the support of candidate c of `level` among the layout's
// transactions. `minRun`: fewest candidates a thread takes at a time. A stop
// leaves the runs not yet begun uncounted.
void countCandidates(const VerticalLayout& layout, const FrequentLevel& level,
                     const LevelCandidates& candidates, SetForm form, const LevelRun& run,
                     std::size_t minRun, std::span<std::int64_t> counts, GroupTrace* trace);

}  // namespace vertical_detail
