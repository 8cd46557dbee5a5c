// The largest thread count the programs accept, so that a count the system
// cannot create is refused with a message instead of failing inside the
// OpenMP runtime (libgomp ends the process with "Thread creation failed" when
// pthread_create fails, and crashes when a thread's stack cannot be mapped).
//
// How the cap is chosen: the smallest of a fixed ceiling and what the system
// leaves for new threads, read once per process:
// - kThreadCeiling (512): the hardware threads of the largest two-socket
//   x86 servers (2 x 128 cores x 2-way SMT). More threads than that can only
//   oversubscribe the cores, and every region then pays hundreds of thread
//   wake-ups for nothing; it also keeps counts such as 1000, which failed in
//   libgomp on a more constrained system, out of reach everywhere;
// - RLIMIT_NPROC minus the threads the user already runs: the limit counts
//   the threads of every process of the real user, and no one else's (the
//   whole system's count would refuse a second thread under `ulimit -u 100`
//   on any busy machine). It does not hold for root or a process with
//   CAP_SYS_RESOURCE or CAP_SYS_ADMIN, as the kernel does not apply it then;
// - /proc/sys/kernel/threads-max minus the threads running system-wide;
// - pids.max minus pids.current of this process's cgroup and of each of its
//   ancestors (cgroup v2, or the v1 "pids" hierarchy);
// - vm.max_map_count minus this process's mappings, halved: every thread
//   stack is two mappings, the stack and its guard page. This is what broke
//   first here: with the default 65530, libgomp started 32000 threads,
//   failed with "Thread creation failed" at 33000 and crashed at 100000;
// - RLIMIT_AS minus the address space in use, divided by what a thread
//   reserves: its stack (pthread_getattr_default_np, normally RLIMIT_STACK)
//   and, while there are arenas to give, the malloc arena glibc gives each
//   thread that allocates (64 MB of address space, HEAP_MAX_SIZE on 64-bit
//   systems). Counting stacks alone, chess at a low support on 8 threads
//   under `ulimit -v 400000` failed 9 times in 10 as "not enough memory for
//   this file": the arenas had taken the room. So under an address-space
//   limit the first call of maxThreads() also limits the arenas (M_ARENA_MAX)
//   to the main one and those that fit in a quarter of the room left, unless
//   MALLOC_ARENA_MAX says otherwise; threads beyond them share arenas.
// Of every figure that is "what is left" only three quarters are taken, so
// that the other programs on the machine and the process's own allocations
// keep room. On the development machine (2 cores, 24 GB, no cgroup limit)
// the cap is the ceiling, 512.
#pragma once

#include <string>

namespace apriori::mining {

inline constexpr int kThreadCeiling = 512;

// The address space glibc reserves for each malloc arena beyond the main one.
inline constexpr long long kArenaBytes = 64LL << 20;

// The system's figures that bound the thread count; -1 where there is no
// limit or it could not be read.
struct SystemThreadLimits {
  long long processLimit = -1;      // RLIMIT_NPROC (soft), when it applies to this process
  long long userThreads = 0;        // threads of the real user's processes (/proc/*/status)
  long long systemLimit = -1;       // kernel.threads-max
  long long threadsInUse = 0;       // threads running system-wide (/proc/loadavg)
  long long cgroupLeft = -1;        // smallest pids.max - pids.current up the cgroup tree
  long long mapLimit = -1;          // vm.max_map_count
  long long mapsInUse = 0;          // lines of /proc/self/maps
  long long addressSpaceLeft = -1;  // RLIMIT_AS - VmSize, in bytes
  long long stackBytes = 0;         // default stack reserved per thread
  long long mallocArenas = 0;       // the most malloc arenas, the main one included; 0: no limit
};

// The malloc arenas to allow under an address-space limit with `left` bytes
// of room (-1: no limit): 0 (glibc's own default) without a limit, otherwise
// the main arena and as many more as fit in a quarter of the room.
long long arenasFor(long long addressSpaceLeft);

// Reads the figures of the running process and system.
SystemThreadLimits readSystemThreadLimits();

// RLIMIT_AS less what the process has mapped (bytes; -1 without a limit),
// and the stack a new thread reserves by default.
long long addressSpaceLeft();
long long defaultStackBytes();

// The threads of every process whose real user is this process's: what
// RLIMIT_NPROC holds against a new thread.
long long threadsOfThisUser();

// The cap the figures allow: from 1 to kThreadCeiling.
int threadCapFrom(const SystemThreadLimits& limits);

// Sets glibc's M_ARENA_MAX to `limits.mallocArenas` under an address-space
// limit, unless the user set MALLOC_ARENA_MAX; nothing otherwise.
void limitMallocArenas(const SystemThreadLimits& limits);

// The cap on threads for one process: threadCapFrom(readSystemThreadLimits()),
// computed on the first call and kept for the life of the process. That call
// also limits the malloc arenas (limitMallocArenas), before threads allocate.
int maxThreads();

// Lowers the cap to `threads` (at least 1) when the system refused more
// than the figures said it would give (mining/thread_start.h).
void lowerThreadCap(int threads);

// Empty when `threads` is from 1 to maxThreads(); otherwise one line saying
// why it is refused and what the limit is.
std::string checkThreadCount(long long threads);

// For a run that ran out of memory on `threads` threads under an
// address-space limit: what the threads themselves take of it, in words that
// follow "not enough memory for ..." ("on 8 threads, whose stacks and malloc
// arenas take 128 MB of the 390 MB address-space limit (ulimit -v); fewer
// threads leave more room"). Empty on one thread or without a limit.
std::string threadMemoryNote(int threads);

}  // namespace apriori::mining
