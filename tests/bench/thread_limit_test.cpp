// The thread cap: how the system's figures bound it, and that the cap this
// machine gives really starts that many OpenMP threads.
#include "mining/thread_limit.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace apriori::mining;

namespace {

struct CapCase {
  const char* name;
  SystemThreadLimits limits;
  int expected;
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

SystemThreadLimits unlimited() { return SystemThreadLimits{}; }

SystemThreadLimits with(void (*change)(SystemThreadLimits&)) {
  SystemThreadLimits limits;
  change(limits);
  return limits;
}

class ThreadCap : public ::testing::TestWithParam<CapCase> {};

// Three quarters of the room each figure leaves; the smallest wins.
TEST_P(ThreadCap, IsTheSmallestRoomLeft) {
  EXPECT_EQ(threadCapFrom(GetParam().limits), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, ThreadCap,
    ::testing::Values(
        CapCase{"NoLimitKnown", unlimited(), kThreadCeiling},
        CapCase{"ProcessLimit", with([](SystemThreadLimits& l) {
                  l.processLimit = 600;
                  l.userThreads = 200;
                }),
                300},
        // The per-user limit against the user's own threads, not the
        // system's: `ulimit -u 10` with 3 threads of one's own leaves 7.
        CapCase{"ProcessLimitCountsOnlyTheUsersThreads", with([](SystemThreadLimits& l) {
                  l.processLimit = 10;
                  l.userThreads = 3;
                  l.threadsInUse = 900;
                }),
                6},
        CapCase{"SystemLimit", with([](SystemThreadLimits& l) {
                  l.systemLimit = 2000;
                  l.threadsInUse = 1600;
                }),
                300},
        CapCase{"Cgroup", with([](SystemThreadLimits& l) { l.cgroupLeft = 100; }), 75},
        // Two mappings per thread: (65530 - 530) / 2 = 32500, three quarters 24375.
        CapCase{"Mappings", with([](SystemThreadLimits& l) {
                  l.mapLimit = 65530;
                  l.mapsInUse = 530;
                }),
                kThreadCeiling},
        CapCase{"FewMappings", with([](SystemThreadLimits& l) {
                  l.mapLimit = 1000;
                  l.mapsInUse = 200;
                }),
                300},
        // Every thread may bring a 64 MB malloc arena: 800 / (8 + 64) = 11,
        // three quarters 9.
        CapCase{"AddressSpace", with([](SystemThreadLimits& l) {
                  l.addressSpaceLeft = 800LL << 20;
                  l.stackBytes = 8LL << 20;
                }),
                9},
        // Arenas limited to 4 (3 beyond the main one): 3 threads with one,
        // then (800 - 3 x 72) / 8 = 73 with a stack alone; three quarters of 76.
        CapCase{"AddressSpaceWithFewArenas", with([](SystemThreadLimits& l) {
                  l.addressSpaceLeft = 800LL << 20;
                  l.stackBytes = 8LL << 20;
                  l.mallocArenas = 4;
                }),
                57},
        // One arena, the main one: stacks alone, 100 threads, three quarters 75.
        CapCase{"AddressSpaceWithTheMainArenaOnly", with([](SystemThreadLimits& l) {
                  l.addressSpaceLeft = 800LL << 20;
                  l.stackBytes = 8LL << 20;
                  l.mallocArenas = 1;
                }),
                75},
        // Room for fewer threads than arenas: each one takes both, 300 / 72 = 4.
        CapCase{"AddressSpaceBelowTheArenas", with([](SystemThreadLimits& l) {
                  l.addressSpaceLeft = 300LL << 20;
                  l.stackBytes = 8LL << 20;
                  l.mallocArenas = 8;
                }),
                3},
        CapCase{"SmallestOfSeveral", with([](SystemThreadLimits& l) {
                  l.processLimit = 10000;
                  l.systemLimit = 500;
                  l.threadsInUse = 100;
                  l.cgroupLeft = 1000;
                }),
                300},
        // Nothing left still allows the calling thread.
        CapCase{"NothingLeft", with([](SystemThreadLimits& l) {
                  l.processLimit = 50;
                  l.userThreads = 80;
                }),
                1},
        CapCase{"EmptyCgroup", with([](SystemThreadLimits& l) { l.cgroupLeft = 0; }), 1}),
    [](const ::testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

// A quarter of the room left goes to arenas beyond the main one.
TEST(ThreadLimit, ArenasFitInAQuarterOfTheAddressSpaceLeft) {
  EXPECT_EQ(arenasFor(-1), 0);  // no limit: glibc's own default
  EXPECT_EQ(arenasFor(0), 1);
  EXPECT_EQ(arenasFor(255LL << 20), 1);
  EXPECT_EQ(arenasFor(256LL << 20), 2);
  EXPECT_EQ(arenasFor(400LL << 20), 2);
  EXPECT_EQ(arenasFor(4LL << 30), 17);
}

// The real allocator under a real limit: eight threads that each allocate
// while the calling thread then asks for a large block. glibc's default gave
// each thread an arena of 64 MB of address space, and the block no longer
// fit; with the arenas limited it does.
TEST(ThreadLimit, UnderAnAddressSpaceLimitThreadsLeaveRoomForTheData) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator has no arenas, and its shadow no room under a limit";
#endif
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    unsetenv("MALLOC_ARENA_MAX");
    const long long inUse = [] {
      std::ifstream status("/proc/self/status");
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
      }
      return 0LL;
    }();
    const rlimit limit{static_cast<rlim_t>(inUse + (300LL << 20)),
                       static_cast<rlim_t>(inUse + (300LL << 20))};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    const SystemThreadLimits limits = readSystemThreadLimits();
    if (limits.mallocArenas != 2) _exit(4);
    limitMallocArenas(limits);
    std::mutex mutex;
    std::condition_variable changed;
    int ready = 0;
    bool done = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        // Volatile and written, so that the compiler keeps the allocation.
        char* volatile small = static_cast<char*>(std::malloc(1000));
        if (small != nullptr) small[0] = 1;
        std::unique_lock<std::mutex> lock(mutex);
        ++ready;
        changed.notify_all();
        changed.wait(lock, [&] { return done; });
        std::free(small);
      });
    }
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return ready == 8; });
    }
    char* volatile block = static_cast<char*>(std::malloc(120LL << 20));
    const bool fits = block != nullptr;
    if (fits) block[0] = 1;
    std::free(block);
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads) thread.join();
    _exit(fits ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no limit set; 4: another arena count; 5: no room left";
}

// Under a limit the note says what the threads take; on one thread, or
// without a limit, there is nothing to say.
TEST(ThreadLimit, TheMemoryNoteNamesTheThreadsUnderALimitOnly) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &none) != 0) _exit(3);
    if (!threadMemoryNote(8).empty()) _exit(4);
    const rlimit limit{400LL << 30, 400LL << 30};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    if (!threadMemoryNote(1).empty()) _exit(5);
    const std::string note = threadMemoryNote(8);
    const bool names = note.rfind("on 8 threads, whose stacks and malloc arenas take ", 0) == 0 &&
                       note.find(
                           " of the 409600 MB address-space limit (ulimit -v); fewer "
                           "threads leave more room") != std::string::npos;
    _exit(names ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "4: a note without a limit; 5: on one thread; 6: wording";
}

TEST(ThreadLimit, ReadsThisSystemsFigures) {
  const SystemThreadLimits limits = readSystemThreadLimits();
  // Every Linux system has these; the rest may be unlimited.
  EXPECT_GT(limits.systemLimit, 0);
  EXPECT_GT(limits.threadsInUse, 0);
  EXPECT_GT(limits.mapLimit, 0);
  EXPECT_GT(limits.mapsInUse, 0);
  EXPECT_GT(limits.stackBytes, 0);
  EXPECT_EQ(maxThreads(), threadCapFrom(limits));
}

// What RLIMIT_NPROC counts: the threads of the real user's processes. In a
// child that runs as "nobody" (a user with next to no processes), three more
// threads of its own are three more in the count.
TEST(ThreadLimit, CountsTheThreadsOfTheRealUser) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to become another user";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    // Other tests may run programs as nobody at the same time, and one that
    // ends between the two counts hides our threads: a few tries.
    for (int attempt = 0; attempt < 5; ++attempt) {
      const long long before = threadsOfThisUser();
      std::mutex mutex;
      std::condition_variable release;
      bool done = false;
      std::vector<std::thread> threads;
      for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
          std::unique_lock<std::mutex> lock(mutex);
          release.wait(lock, [&] { return done; });
        });
      }
      const long long during = threadsOfThisUser();
      {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
      }
      release.notify_all();
      for (std::thread& thread : threads) thread.join();
      if (before >= 1 && during >= before + 3) _exit(0);
    }
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not become nobody; 4: the count missed threads";
}

TEST(ThreadLimit, CheckAcceptsOneToTheCapAndNamesTheCapOtherwise) {
  const int cap = maxThreads();
  ASSERT_GE(cap, 1);
  ASSERT_LE(cap, kThreadCeiling);
  EXPECT_EQ(checkThreadCount(1), "");
  EXPECT_EQ(checkThreadCount(cap), "");
  for (const long long refused : {0LL, -1LL, cap + 1LL, 100000LL, 1LL << 40}) {
    const std::string message = checkThreadCount(refused);
    EXPECT_NE(message.find("from 1 to " + std::to_string(cap)), std::string::npos)
        << refused << ": " << message;
  }
}

// The cap is only worth something if the runtime can really start it: one
// region with every thread counting itself in.
TEST(ThreadLimit, TheRuntimeStartsTheCapsThreads) {
  const int cap = maxThreads();
  omp_set_dynamic(0);
  std::atomic<int> started{0};
  int team = 0;
#pragma omp parallel num_threads(cap)
  {
    started.fetch_add(1);
#pragma omp single
    team = omp_get_num_threads();
  }
  EXPECT_EQ(team, cap);
  EXPECT_EQ(started.load(), cap);
}

}  // namespace
