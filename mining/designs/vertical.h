// The vertical design: the transactions of each item as a bitset or a
// sorted tid list (the size rule is in vertical_sets.h). A candidate of level
// k joins two (k-1)-itemsets P + x and P + y of one prefix group; its support
// is |set(P + x) AND set(P + y)|, the same set as set(P + x) AND set(y), and
// never more work. The candidates come from the level-wise designs' one
// generator (candidates.h) and the level loop is theirs too (level_loop.h).
//
// Every level is counted one of two ways, chosen at level 2 (vertical_pairs.h
// says how): from the transactions' rows of frequent items, rebuilt once from
// the item sets (sparse data: short rows, however many candidates;
// vertical_rows.h), or by intersecting sets (dense data: bitset ANDs). When
// the rows were chosen, each run of a later level still goes by intersection
// when its estimate says so (few candidates over long item lists). Levels 3
// on are counted group by group of candidates, and no level's sets are kept:
// count first, and only counts survive (vertical_groups.h says why).
//
// Threads: alone, a level's first parents are shared out in chunks, each
// joined, counted and filtered on one thread, so that a level's candidates
// are never all held; with other processes each level is one parallel pass
// over runs of all its candidates, whose counts are then summed.
//
// Several processes: with a CountSum every process holds a share of the
// transactions, and every decision is taken on summed counts of arrays of the
// same shape everywhere: level 1 all numItems items; level 2 every pair (i, j),
// i < j, of the globally frequent items in rank order, row by row, in bands
// of rows (vertical_pairs.h); level k the pruned candidates in lexicographic
// order. Forms of the sets stay local.
#pragma once

#include <memory>

#include "mining/designs/design.h"
#include "mining/designs/level_loop.h"
#include "mining/designs/vertical_layout.h"
#include "mining/designs/vertical_options.h"

namespace apriori::mining {

// Mines `layout` as `params` ask, into `out`; `trace`, when given, learns
// what the mining chose.
void mineVertical(const VerticalLayout& layout, const MineParams& params, ItemsetReceiver& out,
                  const VerticalOptions& options = {}, VerticalTrace* trace = nullptr);

// The registry's entry: the layout of `data`, mined by mineVertical.
std::unique_ptr<Miner> prepareVertical(const data::TransactionList& data, int threads);

}  // namespace apriori::mining
