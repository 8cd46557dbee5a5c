// The thread cap: how the system's figures bound it, and that the cap this
// machine gives really starts that many OpenMP threads.
#include "mining/thread_limit.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
        CapCase{"AddressSpace", with([](SystemThreadLimits& l) {
                  l.addressSpaceLeft = 800LL << 20;
                  l.stackBytes = 8LL << 20;
                }),
                75},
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
    _exit(before >= 1 && during >= before + 3 ? 0 : 4);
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
