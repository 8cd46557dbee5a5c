// The one place that names the designs.
#include <algorithm>

#include "mining/designs/dense_designs.h"
#include "mining/designs/design.h"
#include "mining/designs/vertical.h"

namespace {

const Design kDesigns[] = {
    {"serial", "the benchmark's serial miner on the byte matrix (the baseline; one thread)", false,
     false, prepareSerial},
    {"per-candidate",
     "the benchmark's parallel miner: one region per column and per candidate, rows handed out "
     "one at a time",
     false, false, preparePerCandidate},
    {"per-level",
     "one region per level; candidates shared out among threads, each counted over all rows", false,
     true, preparePerLevel},
    {"count-distribution",
     "one region per level; each thread counts every candidate on its block of rows, then the "
     "counts are summed",
     true, true, prepareCountDistribution},
    {"vertical",
     "item bitsets or tid lists; each level counted from the rows of frequent items (sparse data) "
     "or as the size of a parent's set AND one item's (dense)",
     true, true, prepareVertical},
};

}  // namespace

std::span<const Design> allDesigns() { return kDesigns; }

const Design* findDesign(std::string_view name) {
  const auto it = std::find_if(std::begin(kDesigns), std::end(kDesigns),
                               [&](const Design& d) { return d.name == name; });
  return it == std::end(kDesigns) ? nullptr : &*it;
}

std::string designNames() {
  std::string names;
  for (const Design& design : kDesigns) {
    names += (names.empty() ? "" : ", ") + std::string(design.name);
  }
  return names;
}

const Design& autoDesign(const TransactionList&, const MineParams&) {
  return *findDesign("vertical");
}
