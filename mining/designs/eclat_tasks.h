// How the eclat search runs on several threads: OpenMP tasks over branches,
// handed out when a thread is idle (lazy splitting).
//
// One thread walks alone first, without a region: a search of a millisecond
// or less (TaskRules::serialSeconds) ends before other threads would even
// have woken up, and is not made slower by them. When the walk is longer, it
// stops before its next node and hands the rest of every open loop over,
// the deepest loop's first (their children come first in the walk's order),
// each into a new part, in that order, right after the part it delivered
// into; a region then runs these as tasks.
//
// In the region, before each node a walker asks whether a
// thread is idle (the team less the walkers at work and the work handed out
// but not yet taken); if so, it takes its shallowest loop that still has
// children not begun and hands the later half of them (the last one, if
// only one is left) to a task. The shallowest loop holds the largest
// branches, so a task is a large piece of work and tasks stay few; a thread
// that runs dry gets half of what another has left, wherever that is, so
// one huge branch does not leave a thread idle. The task gets the prefix and
// the class it needs: the root's is shared, a deeper class is copied (the
// walker's arena frees it when the loop ends, and nothing waits for a task).
//
// The order of the output does not depend on the threads: the children
// handed out go into a new part placed right after the part the walker
// delivers into now; the first time a loop hands children out, a second new
// part right after that one takes what follows the loop, and the walker moves
// on to it when the loop ends. This is exact because a loop hands out only
// while every shallower loop of the path has nothing left to begin, so no
// deeper loop has handed anything out before it: everything the loop still
// delivers before the children handed out lands in the current part (or in
// parts split off it, which come right after it). So the parts, in their
// order, hold exactly the itemsets of the one-thread depth-first walk, in that
// walk's order, for any number of threads and any timing.
//
// Errors: no exception leaves a task or the region (RegionErrors keeps the
// first; the other walkers stop at their next node); every part is closed,
// and the first error is thrown again once the region has ended.
#pragma once

#include <cstdint>

#include "mining/designs/eclat_search.h"

// The whole search from `root` (`rootPrefix` holds the items in every
// transaction as perfect extensions) on teamSize(threads) threads,
// delivering from shared.out->first() on. Closes every part; throws the
// first error of any thread.
void runSearch(SearchShared& shared, const EclatClass& root, const Prefix& rootPrefix,
               std::uint32_t transactions, int threads);
