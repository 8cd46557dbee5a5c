#include "mining/thread_limit.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace apriori::mining {

namespace {

// The first number of a one-line file such as /proc/sys/kernel/threads-max;
// -1 when it is missing or says "max".
long long readNumber(const std::string& path) {
  std::ifstream in(path);
  long long value = -1;
  if (!(in >> value)) return -1;
  return value;
}

long long softLimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<long long>(limit.rlim_cur);
}

// The fourth field of /proc/loadavg is "running/total" scheduling entities.
long long threadsRunning() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c, entities;
  if (!(in >> a >> b >> c >> entities)) return 0;
  const std::size_t slash = entities.find('/');
  if (slash == std::string::npos) return 0;
  try {
    return std::stoll(entities.substr(slash + 1));
  } catch (const std::exception&) {
    return 0;
  }
}

// The value after "Name:" in a /proc status file; empty when it is missing.
std::string statusField(std::istream& status, const std::string& name) {
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) return line.substr(name.size() + 1);
  }
  return {};
}

// The kernel does not hold root, or a process that may raise resource limits
// or administer the system, to RLIMIT_NPROC.
bool exemptFromProcessLimit() {
  if (getuid() == 0) return true;
  std::ifstream status("/proc/self/status");
  const std::string capabilities = statusField(status, "CapEff");
  unsigned long long bits = 0;
  std::istringstream(capabilities) >> std::hex >> bits;
  constexpr unsigned long long kSysAdmin = 1ULL << 21;
  constexpr unsigned long long kSysResource = 1ULL << 24;
  return (bits & (kSysAdmin | kSysResource)) != 0;
}

long long linesOf(const std::string& path) {
  std::ifstream in(path);
  long long lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// A limit holds for the cgroup and every group below it, so the walk goes up
// to the root and keeps the smallest room left.
long long cgroupRoom(std::string folder) {
  long long room = -1;
  for (;;) {
    const long long limit = readNumber(folder + "/pids.max");
    if (limit >= 0) {
      const long long left =
          std::max(0LL, limit - std::max(0LL, readNumber(folder + "/pids.current")));
      room = room < 0 ? left : std::min(room, left);
    }
    const std::size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos || folder.size() <= std::string("/sys/fs/cgroup").size()) break;
    folder.erase(slash);
  }
  return room;
}

// The cgroup v2 line is "0::/path", the v1 pids line "N:pids:/path".
long long cgroupLeft() {
  std::ifstream in("/proc/self/cgroup");
  long long room = -1;
  for (std::string line; std::getline(in, line);) {
    std::string folder;
    if (line.rfind("0::", 0) == 0) {
      folder = "/sys/fs/cgroup" + line.substr(3);
    } else if (const std::size_t at = line.find(":pids:"); at != std::string::npos) {
      folder = "/sys/fs/cgroup/pids" + line.substr(at + 6);
    } else {
      continue;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const long long left = cgroupRoom(folder);
    if (left >= 0) room = room < 0 ? left : std::min(room, left);
  }
  return room;
}

// The arena limit the user set (MALLOC_ARENA_MAX), or 0.
long long arenasSetByUser() {
  const char* text = std::getenv("MALLOC_ARENA_MAX");
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long long arenas = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && arenas > 0 ? arenas : 0;
}

// Three quarters of what is left, for a figure that is known.
void bound(long long& cap, long long left) {
  if (left < 0) return;
  cap = std::min(cap, left - left / 4);
}

}  // namespace

long long addressSpaceLeft() {
  const long long limit = softLimit(RLIMIT_AS);
  if (limit < 0) return -1;
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmSize:", 0) != 0) continue;
    std::istringstream fields(line.substr(7));
    long long kib = 0;
    fields >> kib;
    return std::max(0LL, limit - kib * 1024);
  }
  return limit;
}

long long defaultStackBytes() {
  pthread_attr_t attr;
  std::size_t bytes = 0;
  if (pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &bytes);
    pthread_attr_destroy(&attr);
  }
  return bytes > 0 ? static_cast<long long>(bytes) : 8LL << 20;
}

// Processes that end while they are read are simply missed.
long long threadsOfThisUser() {
  const uid_t user = getuid();
  long long threads = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry->path() / "status");
    long long realUser = -1;
    long long count = 0;
    // "Uid:" comes before "Threads:" in the file.
    std::istringstream(statusField(status, "Uid")) >> realUser;
    std::istringstream(statusField(status, "Threads")) >> count;
    if (realUser == static_cast<long long>(user)) threads += std::max(1LL, count);
  }
  return threads;
}

long long arenasFor(long long addressSpaceLeft) {
  if (addressSpaceLeft < 0) return 0;
  return 1 + addressSpaceLeft / 4 / kArenaBytes;
}

SystemThreadLimits readSystemThreadLimits() {
  SystemThreadLimits limits;
  limits.processLimit = exemptFromProcessLimit() ? -1 : softLimit(RLIMIT_NPROC);
  if (limits.processLimit >= 0) limits.userThreads = threadsOfThisUser();
  limits.systemLimit = readNumber("/proc/sys/kernel/threads-max");
  limits.threadsInUse = threadsRunning();
  limits.cgroupLeft = cgroupLeft();
  limits.mapLimit = readNumber("/proc/sys/vm/max_map_count");
  limits.mapsInUse = linesOf("/proc/self/maps");
  limits.addressSpaceLeft = addressSpaceLeft();
  limits.stackBytes = defaultStackBytes();
  const long long chosen = arenasSetByUser();
  limits.mallocArenas = chosen > 0 ? chosen : arenasFor(limits.addressSpaceLeft);
  return limits;
}

int threadCapFrom(const SystemThreadLimits& limits) {
  long long cap = kThreadCeiling;
  const auto left = [](long long limit, long long inUse) {
    return limit < 0 ? -1 : std::max(0LL, limit - inUse);
  };
  bound(cap, left(limits.processLimit, limits.userThreads));
  bound(cap, left(limits.systemLimit, limits.threadsInUse));
  bound(cap, limits.cgroupLeft);
  const long long maps = left(limits.mapLimit, limits.mapsInUse);
  bound(cap, maps < 0 ? -1 : maps / 2);
  if (limits.addressSpaceLeft >= 0 && limits.stackBytes > 0) {
    // Every thread a stack (the calling one's too, as room to spare), and
    // the first ones an arena each while there are arenas to give beyond
    // the main one (none known: as many as threads).
    const long long left = limits.addressSpaceLeft;
    const long long arenas =
        limits.mallocArenas > 0 ? limits.mallocArenas - 1 : std::numeric_limits<long long>::max();
    const long long withArena = limits.stackBytes + kArenaBytes;
    long long threads = std::min(arenas, left / withArena);
    if (threads == arenas) threads += (left - threads * withArena) / limits.stackBytes;
    bound(cap, threads);
  }
  // The calling thread always exists, so one thread is always possible.
  return static_cast<int>(std::max(1LL, cap));
}

namespace {

// The arena limit in force once maxThreads() has run (0: none known).
long long arenasInForce = 0;

std::string megabytes(long long bytes) { return std::to_string((bytes + (1 << 19)) >> 20) + " MB"; }

}  // namespace

void limitMallocArenas(const SystemThreadLimits& limits) {
  // Ours only under a limit, and never over the user's own choice.
  if (limits.addressSpaceLeft >= 0 && limits.mallocArenas > 0 && arenasSetByUser() == 0) {
    mallopt(M_ARENA_MAX, static_cast<int>(std::min<long long>(limits.mallocArenas, 1 << 20)));
  }
  arenasInForce = limits.mallocArenas;
}

namespace {

// What the system was seen to give, below the figures' cap (0: nothing seen).
std::atomic<int> loweredCap{0};

}  // namespace

int maxThreads() {
  static const int cap = [] {
    const SystemThreadLimits limits = readSystemThreadLimits();
    limitMallocArenas(limits);
    return threadCapFrom(limits);
  }();
  const int lowered = loweredCap.load(std::memory_order_relaxed);
  return lowered > 0 && lowered < cap ? lowered : cap;
}

void lowerThreadCap(int threads) {
  const int cap = std::max(1, threads);
  int seen = loweredCap.load();
  while ((seen == 0 || cap < seen) && !loweredCap.compare_exchange_weak(seen, cap)) {
  }
}

std::string threadMemoryNote(int threads) {
  const long long limit = softLimit(RLIMIT_AS);
  if (threads <= 1 || limit < 0) return {};
  const long long others = threads - 1;
  const long long arenas = arenasInForce > 0 ? std::min(others, arenasInForce - 1) : others;
  const long long bytes = threads * defaultStackBytes() + arenas * kArenaBytes;
  return "on " + std::to_string(threads) + " threads, whose stacks and malloc arenas take " +
         megabytes(bytes) + " of the " + megabytes(limit) +
         " address-space limit (ulimit -v); fewer threads leave more room";
}

std::string checkThreadCount(long long threads) {
  if (threads >= 1 && threads <= maxThreads()) return {};
  return "the thread count must be from 1 to " + std::to_string(maxThreads()) +
         " (the most threads this system lets one process start)";
}

}  // namespace apriori::mining
