// Counting the candidates of levels 3 on, a run of first parents of one
// prefix group at a time, with no level's sets kept between levels.
//
// The candidates joined from a group with prefix P (k - 1 items) are pairs
// of its members P + x, P + y. A thread takes a run of a group's parents and
// builds set(P) by intersecting P's item sets (the smallest first), or for a
// one-item prefix takes the item's. Then one of two counters (vertical.h
// says which is taken):
// - by intersection: set(P + x) = set(P) AND set(x) for each member the run
//   uses, into buffers of its own that it reuses run after run, and
//   |set(P + x) AND set(P + y)| for each candidate. Keeping each level's sets
//   instead costs a fresh page for every 4 KB written, which on this kind of
//   machine (about 13 us a page) outweighs recomputing a prefix from the
//   item sets many times over.
// - from the rows (vertical_rows.h): each transaction of set(P) adds one to
//   every candidate it holds, found by walking its items after P.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "mining/designs/level_loop.h"
#include "mining/designs/vertical_layout.h"

namespace apriori::mining::vertical_detail {

// A run of first parents [begin, end) (indices into the candidates'
// parents) of one prefix group.
struct Run {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Cuts the parents into runs of about `target` candidates, each within one
// prefix group.
std::vector<Run> planRuns(const FrequentLevel& level, const LevelCandidates& candidates,
                          std::size_t target);

// True when a AND b is built as a bitset: both are bitsets, or the form says so.
inline bool wantsBitset(TidView a, TidView b, SetForm form) {
  if (form == SetForm::bitsets) return true;
  if (form == SetForm::tidLists) return false;
  return a.isBitset() && b.isBitset();
}

// The set of a prefix: the AND of its items' sets, the smallest first, into
// two buffers of its own (the result stays valid until the next build).
class PrefixSets {
 public:
  PrefixSets(const VerticalLayout& layout, SetForm form);
  TidView build(std::span<const int> prefix);

 private:
  TidView item(int i) const { return layout_.itemSets().get(static_cast<std::size_t>(i)); }

  const VerticalLayout& layout_;
  std::size_t words_;
  SetForm form_;
  Block<std::uint64_t> bits_[2];
  Block<std::uint32_t> tids_[2];
  std::vector<int> order_;
};

// Sets built for the members, by form.
struct GroupTrace {
  std::size_t bitsets = 0;
  std::size_t tidLists = 0;
};

// One thread's counting of runs, with buffers reused from run to run.
class RunCounter {
 public:
  virtual ~RunCounter() = default;
  // counts[c] for the candidates of the run's parents.
  virtual void count(const FrequentLevel& level, const LevelCandidates& candidates, Run run,
                     std::span<std::int64_t> counts) = 0;
  GroupTrace trace;  // since the last reset by the caller
};

std::unique_ptr<RunCounter> groupCounter(const VerticalLayout& layout, SetForm form);

// counts[c] for every candidate, the runs (at least `minRun` candidates
// each) shared out among the workers, one a thread; a stop leaves the runs
// not yet begun uncounted.
void countRuns(std::span<const std::unique_ptr<RunCounter>> workers, const FrequentLevel& level,
               const LevelCandidates& candidates, const LevelRun& run, std::size_t minRun,
               std::span<std::int64_t> counts);

}  // namespace apriori::mining::vertical_detail
