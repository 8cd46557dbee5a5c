/*
 * Finds out how many threads the system really grants and, under an address-space limit, starts
 * the OpenMP team early. The probe uses plain threads because a refused pthread_create is just a
 * return value there; the parallel region is opened only once the probe got every thread it asked
 * for.
 */
#include "mining/thread_start.h"

#include <omp.h>
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "mining/thread_limit.h"

namespace apriori::mining {

namespace {

// libgomp's parse_stacksize: digits, blanks, an optional unit, blanks.
bool parseStackSize(const char* text, std::size_t& bytes) {
  if (text == nullptr) return false;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  // strtoull would accept a sign and wrap "-1" to a huge value, so a digit is required first.
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  // KB is the default unit: "512" gives 512 << 10 = 524288 bytes, "2M" gives 2 << 20 = 2097152.
  int shift = 10;
  switch (std::tolower(static_cast<unsigned char>(*end))) {
    case 'b':
      shift = 0;
      break;
    case 'k':
      break;
    case 'm':
      shift = 20;
      break;
    case 'g':
      shift = 30;
      break;
    default:
      // Cancels the ++end below, so that a character that is no unit, or the terminating zero, is
      // still seen by the final check.
      --end;  // no unit
  }
  ++end;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  // The second test refuses a value whose high bits the shift would lose.
  if (*end != '\0' || value > (~0ULL >> shift)) return false;
  bytes = static_cast<std::size_t>(value << shift);
  return true;
}

struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
};

// Holds each thread until the gate opens, so that all exist at once. The predicate also lets
// through a thread that first runs after the notification.
void* waitAtGate(void* argument) {
  auto& gate = *static_cast<Gate*>(argument);
  std::unique_lock lock(gate.mutex);
  gate.opened.wait(lock, [&] { return gate.open; });
  return nullptr;
}

}  // namespace

std::size_t openmpStackBytes() {
  std::size_t bytes = 0;
  if (parseStackSize(std::getenv("OMP_STACKSIZE"), bytes)) return bytes;
  if (parseStackSize(std::getenv("GOMP_STACKSIZE"), bytes)) return bytes;
  return 0;
}

int tryThreads(int count, std::size_t stackBytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return 0;
  if (stackBytes > 0) pthread_attr_setstacksize(&attr, stackBytes);
  Gate gate;
  std::vector<pthread_t> made;
  try {
    // Room is taken up front so that push_back cannot throw while threads wait on the local gate.
    // If it fails, the capacity stays 0 and the loop makes no thread.
    made.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  } catch (const std::bad_alloc&) {
  }
  for (int i = 0; i < count && made.size() < made.capacity(); ++i) {
    pthread_t thread;
    if (pthread_create(&thread, &attr, waitAtGate, &gate) != 0) break;
    made.push_back(thread);
  }
  {
    const std::lock_guard lock(gate.mutex);
    gate.open = true;
  }
  gate.opened.notify_all();
  // Every thread must have ended before `gate` goes out of scope.
  for (pthread_t thread : made) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return static_cast<int>(made.size());
}

std::string startThreads(int threads) {
  rlimit limit{};
  if (threads <= 1 || getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return {};
  // The arenas are limited before any thread allocates.
  maxThreads();
  // Their stacks were just given back (or are kept in the C library's cache
  // of stacks), so the runtime's threads find the same room right after.
  const int made = tryThreads(threads - 1, openmpStackBytes());
  // The calling thread is the extra one: for 8 threads 7 are tried, and if 5 are made the cap
  // drops to at most 6, so checkThreadCount(8) returns a reason.
  if (made < threads - 1) {
    lowerThreadCap(made + 1);
    return checkThreadCount(threads);
  }
  // Something to do, or the compiler drops the region.
  std::atomic<int> joined{0};
#pragma omp parallel num_threads(threads)
  joined.fetch_add(1, std::memory_order_relaxed);
  return {};
}

}  // namespace apriori::mining
