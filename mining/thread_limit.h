// The largest thread count the programs accept, so that a count the system
// cannot create is refused with a message instead of failing inside the
// OpenMP runtime.
#pragma once

#include <string>

// The cap on threads for one process.
int maxThreads();

// Empty when `threads` is from 1 to maxThreads(); otherwise one line saying
// why it is refused and what the limit is.
std::string checkThreadCount(long long threads);
