#include "mining/thread_limit.h"

// Provisional cap, refined with the system's own limits later.
int maxThreads() { return 256; }

std::string checkThreadCount(long long threads) {
  if (threads >= 1 && threads <= maxThreads()) return {};
  return "the thread count must be from 1 to " + std::to_string(maxThreads());
}
