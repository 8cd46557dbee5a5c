// The one place that names the designs.
#include <algorithm>

#include "mining/designs/dense_designs.h"
#include "mining/designs/design.h"
#include "mining/designs/eclat/eclat.h"
#include "mining/designs/vertical.h"
#include "mining/parallel.h"

namespace apriori::mining {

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
    {"eclat",
     "depth first: each itemset's bitset, tid list or diffset from its parent's; perfect "
     "extensions combined at output; closed and maximal targets; tasks over branches",
     false, true, prepareEclat, true},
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

// Measured on this machine (docs/eclat.md): eclat mines every data set and
// support tried faster than the level-wise designs, by 4 to 60 times where
// the output is large (dense data, low supports), except sparse data at a
// high support, where the output is a few hundred or thousand itemsets and
// vertical's one pass of pair counting beats eclat's scans of the rows of
// each frequent item (e.g. 100,000 baskets of 1,000 items at 0.5%: 15 ms
// against 20 ms, one thread). There vertical's pair triangle stays small
// (at most 200 L items reach 0.5% with rows of L items). On more threads
// vertical gets slower, eclat does not. Several processes need a design that
// mines a share of the rows: vertical, the faster of the two there are.
const Design& autoDesign(const data::TransactionList& data, const MineParams& params) {
  if (params.sum != nullptr) return *findDesign("vertical");
  const Design& eclat = *findDesign("eclat");
  if (params.target != Target::all || teamSize(params.threads) > 1) return eclat;
  const double rows = data.numTransactions();
  const double cells = rows * std::max(1, data.numItems);
  const bool sparse = static_cast<double>(data.items.size()) < 0.05 * cells;
  const bool highSupport = static_cast<double>(params.minSupport) * 200 >= rows;
  return sparse && highSupport && rows > 0 ? *findDesign("vertical") : eclat;
}

}  // namespace apriori::mining
