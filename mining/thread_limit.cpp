#include "mining/thread_limit.h"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>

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

// Three quarters of what is left, for a figure that is known.
void bound(long long& cap, long long left) {
  if (left < 0) return;
  cap = std::min(cap, left - left / 4);
}

}  // namespace

SystemThreadLimits readSystemThreadLimits() {
  SystemThreadLimits limits;
  limits.processLimit = softLimit(RLIMIT_NPROC);
  limits.systemLimit = readNumber("/proc/sys/kernel/threads-max");
  limits.threadsInUse = threadsRunning();
  limits.cgroupLeft = cgroupLeft();
  limits.mapLimit = readNumber("/proc/sys/vm/max_map_count");
  limits.mapsInUse = linesOf("/proc/self/maps");
  limits.addressSpaceLeft = addressSpaceLeft();
  limits.stackBytes = defaultStackBytes();
  return limits;
}

int threadCapFrom(const SystemThreadLimits& limits) {
  long long cap = kThreadCeiling;
  const auto left = [](long long limit, long long inUse) {
    return limit < 0 ? -1 : std::max(0LL, limit - inUse);
  };
  bound(cap, left(limits.processLimit, limits.threadsInUse));
  bound(cap, left(limits.systemLimit, limits.threadsInUse));
  bound(cap, limits.cgroupLeft);
  const long long maps = left(limits.mapLimit, limits.mapsInUse);
  bound(cap, maps < 0 ? -1 : maps / 2);
  if (limits.addressSpaceLeft >= 0 && limits.stackBytes > 0) {
    bound(cap, limits.addressSpaceLeft / limits.stackBytes);
  }
  // The calling thread always exists, so one thread is always possible.
  return static_cast<int>(std::max(1LL, cap));
}

int maxThreads() {
  static const int cap = threadCapFrom(readSystemThreadLimits());
  return cap;
}

std::string checkThreadCount(long long threads) {
  if (threads >= 1 && threads <= maxThreads()) return {};
  return "the thread count must be from 1 to " + std::to_string(maxThreads()) +
         " (the most threads this system lets one process start)";
}
