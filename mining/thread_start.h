// The threads of a run made before the run spends any memory, when an
// address-space limit (ulimit -v) is set.
//
// The OpenMP runtime makes its threads at the first parallel region, and
// libgomp ends the process ("Thread creation failed", status 1, no word of
// ours) when one cannot be made. Under an address-space limit that first
// region may come after the input was loaded and the room for the threads'
// stacks is gone: a gzip file is read on one thread, and eclat's layout or
// a level-wise count opens the first region. So under a limit the team is
// made at once: tried first as plain threads, which a refusal does not end,
// then as the calling thread's OpenMP team, which the later regions of as
// many threads reuse. Without a limit nothing is done here: a team made
// ahead costs the small runs the milliseconds a region takes to start.
#pragma once

#include <cstddef>
#include <string>

namespace apriori::mining {

// The stack libgomp gives each of its threads: OMP_STACKSIZE (else
// GOMP_STACKSIZE), read as libgomp reads it (a size in KB unless it ends in
// B, K, M or G); 0 when neither is set or valid (the system's default).
std::size_t openmpStackBytes();

// Makes `count` plain threads with stacks of `stackBytes` (0: the default),
// all alive at once, then ends them: how many the system let this process
// make.
int tryThreads(int count, std::size_t stackBytes);

// Under an address-space limit, makes the threads of a run on `threads`
// threads now. Empty when they were made (or there is no limit, or one
// thread); otherwise the system refused some: the thread cap is lowered to
// what it gave (mining/thread_limit.h), and the reason is returned, as
// checkThreadCount(threads) says it.
std::string startThreads(int threads);

}  // namespace apriori::mining
