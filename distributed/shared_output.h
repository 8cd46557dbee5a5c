// Where the itemsets of a search split between processes go once every
// process has mined its units (work_handout.h): each process formats its
// own units and writes them at their place in one shared file with MPI-IO,
// or the units go, in their order, into the receiver of the process that
// writes (kept for the checker or the rules, counted, or streamed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "distributed/collective.h"
#include "distributed/work_handout.h"
#include "mining/itemset_receiver.h"

namespace apriori::distributed {

// One process's units: its part of the root's own itemsets (`root`, null
// but on rank 0: the one-process walk delivers them first) and the units it
// mined; formatted (text) or kept as itemsets (packed).
struct RankUnits {
  TextUnit* rootText = nullptr;
  const PackedItemsets* rootPacked = nullptr;
  std::vector<WorkHandout::Unit>* units = nullptr;
  int unitCount = 0;  // over every process
};

struct SharedFile {
  std::string path;         // the temporary file the output goes to, on every process
  std::uint64_t start = 0;  // bytes before the itemsets (a csv header), written by rank 0
};

struct SharedWrite {
  std::string error;        // agreed: the first failing process's message, or empty
  double formatting = 0;    // finishing the units' text, waiting for the others included
  double writing = 0;       // opening, writing and closing the file, waiting included
  std::uint64_t bytes = 0;  // written by this process
};

// Collective: agrees on every formatted unit's size and writes each at its
// offset (the sizes before it, after `start`).
SharedWrite writeShared(const Communicator& comm, const RankUnits& units, const SharedFile& file);

// Collective: every unit, in output order, delivered into out.first() of
// rank 0 (and of every process when `everyone`), then closed. Returns the
// agreed error, or empty.
std::string deliverInOrder(const Communicator& comm, const RankUnits& units, ItemsetReceiver& out,
                           bool everyone);

}  // namespace apriori::distributed
