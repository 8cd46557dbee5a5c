// How the eclat search runs on several threads: OpenMP tasks over branches.
//
// The children of a node near the root (prefix shorter than TaskRules::depth)
// are cut into runs of consecutive children, each of an estimated work of at
// least TaskRules::work (a child of e candidates of set size u counts
// (e + 1)^2 u: it builds e sets, and its own children about e^2 / 2 more).
// The first run stays on the thread that met the node; every other run is a
// task that any thread may take, and runs of large branches are cut again
// further down, so that one huge branch does not leave a thread idle.
//
// The order of the output does not depend on the threads: a node whose
// children are cut into runs R1..Rk splits the part it delivers into into k
// new parts placed right after it: R2..Rk go into the first k - 1 of them,
// R1 stays in the current part (whatever R1 splits off lands before R2's
// part), and the last new part takes what the node's caller delivers next.
// So the parts, in their order, hold exactly the itemsets of the one-thread
// depth-first walk, in that walk's order, for any number of threads.
//
// Errors: no exception leaves a task or the region (RegionErrors keeps the
// first; the other walkers stop at their next node); every part is closed,
// and the first error is thrown again once the region has ended.
#pragma once

#include <cstdint>

#include "mining/designs/eclat_search.h"

// Cuts the children of `c`, the class of the walker's prefix, into runs and
// hands all but the first to tasks; runs the first itself and waits for the
// others. False when the children are too little work to be cut: the caller
// walks them itself.
bool expandInTasks(Walker& walker, const EclatClass& c);

// The whole search from `root` (items in every transaction in `rootPerfect`)
// on teamSize(threads) threads, delivering from shared.out->first() on.
// Closes every part; throws the first error of any thread.
void runSearch(SearchShared& shared, const EclatClass& root, const Prefix& rootPrefix,
               std::uint32_t transactions, int threads);
