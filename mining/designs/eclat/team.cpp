#include "mining/designs/eclat/team.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

namespace apriori::mining {

namespace {

// How long a thread out of work keeps looking before it sleeps: a thread
// woken from sleep may take milliseconds to run again, a walker hands out
// work within a node. Not at all under OMP_WAIT_POLICY=passive, as the
// OpenMP regions of the other designs (tests run many threads on few cores).
std::chrono::microseconds spinTime() {
  static const bool passive = [] {
    const char* policy = std::getenv("OMP_WAIT_POLICY");
    return policy != nullptr &&
           (std::strcmp(policy, "passive") == 0 || std::strcmp(policy, "PASSIVE") == 0);
  }();
  return std::chrono::microseconds(passive ? 0 : 200);
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins on `ready` for `time`; true once it held.
template <class Ready>
bool spinUntil(Ready ready, std::chrono::microseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  for (int i = 0;; ++i) {
    if (ready()) return true;
    if ((i & 255) == 255 && std::chrono::steady_clock::now() >= until) return false;
    relax();
  }
}

}  // namespace

// The work of one search: the handouts of the first pass, then the
// recorded ranges of the second. A thread is active while it holds one of
// them; waiting, it touches nothing but this, so that a helper that wakes
// after the search has returned only learns that it is over. On cache lines
// of its own: every walker reads its counters at every node.
class alignas(64) SearchSchedule {
 public:
  // Threads gathered for a test wait awake: asleep, they would come too late
  // for its small searches.
  explicit SearchSchedule(bool gather)
      : spin_(gather ? std::chrono::microseconds(100000) : spinTime()) {}

  WorkCounters& counters() { return counters_; }

  void push(std::unique_ptr<Handout> handout) {
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(handout));
    }
    counters_.queued.fetch_add(1, std::memory_order_relaxed);
    changed_.notify_one();
  }
  // The next handout (the caller is active until walked()), or null once
  // none is left and no walk is on (then none will come).
  std::unique_ptr<Handout> take() {
    counters_.idle.fetch_add(1, std::memory_order_relaxed);
    spinUntil(
        [this] {
          return counters_.queued.load(std::memory_order_relaxed) > 0 ||
                 over_.load(std::memory_order_acquire);
        },
        spin_);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !queue_.empty() || over_.load(); });
    counters_.idle.fetch_sub(1, std::memory_order_relaxed);
    if (queue_.empty()) return nullptr;
    std::unique_ptr<Handout> handout = std::move(queue_.front());
    queue_.pop_front();
    counters_.queued.fetch_sub(1, std::memory_order_relaxed);
    ++active_;
    return handout;
  }
  // A walk (a handout's, or the first one) is over.
  void walked() {
    const std::lock_guard lock(mutex_);
    if (--active_ == 0 && queue_.empty() && !over_.load()) {
      over_.store(true, std::memory_order_release);
      changed_.notify_all();
    }
  }

  // The second pass: `ranges` for every thread to take (none: no second pass).
  void openRanges(std::vector<Recording::Range> ranges) {
    {
      const std::lock_guard lock(mutex_);
      ranges_ = std::move(ranges);
      rangesOpen_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
  }
  // The next range of the second pass (the caller is active until wrote()),
  // or null once none is left.
  const Recording::Range* nextRange() {
    spinUntil([this] { return rangesOpen_.load(std::memory_order_acquire); }, spin_);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return rangesOpen_.load(); });
    if (nextRange_ == ranges_.size()) return nullptr;
    ++active_;
    return &ranges_[nextRange_++];
  }
  void wrote() {
    const std::lock_guard lock(mutex_);
    if (--active_ == 0) changed_.notify_all();
  }
  // Once the caller has nothing more to do: waits for the threads still
  // active; those that come later find nothing.
  void close() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return active_ == 0; });
  }
  std::uint64_t ranges() const { return ranges_.size(); }

 private:
  std::chrono::microseconds spin_;
  WorkCounters counters_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Handout>> queue_;
  int active_ = 1;  // the first walk, from the root
  std::atomic<bool> over_{false};
  std::vector<Recording::Range> ranges_;
  std::atomic<bool> rangesOpen_{false};
  std::size_t nextRange_ = 0;
};

SearchRequest branchRequest(int begin, int end) {
  SearchRequest request;
  request.withRoot = begin <= 0 && end > 0;
  request.begin = std::max(begin, 1) - 1;
  request.end = std::max(end, 1) - 1;
  request.writeAfter = false;
  return request;
}

SearchRequest unitRequest(const EclatUnit& unit) {
  if (unit.path.empty()) return branchRequest(unit.begin, unit.end);
  SearchRequest request;
  request.path = unit.path;
  request.path[0] -= 1;  // the root's child, from its branch number
  request.begin = unit.begin;
  request.end = unit.end;
  request.withRoot = unit.withNode;
  request.writeAfter = false;
  return request;
}

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

using Part = ItemsetReceiver::Part;

SearchTeam::SearchTeam(SearchShared& shared, int team, bool writeAfter)
    : shared_(shared),
      schedule_(std::make_unique<SearchSchedule>(shared.tasks.gather)),
      writeSeconds_(static_cast<std::size_t>(team)),
      writeAfter_(writeAfter) {}

SearchTeam::~SearchTeam() = default;

const WorkCounters& SearchTeam::counters() const { return schedule_->counters(); }

void SearchTeam::post(std::unique_ptr<Handout> handout) { schedule_->push(std::move(handout)); }

void SearchTeam::walked() { schedule_->walked(); }

void SearchTeam::close() { schedule_->close(); }

void SearchTeam::work(int thread) {
  bool took = false;
  // Counted while active, so that the report, made once none is, has it.
  const auto taking = [&] {
    if (!took && thread > 0) helpersUsed_.fetch_add(1, std::memory_order_relaxed);
    took = true;
  };
  while (std::unique_ptr<Handout> handout = schedule_->take()) {
    taking();
    walk(*handout, *shared_.workspaces[static_cast<std::size_t>(thread)]);
    schedule_->walked();
  }
  if (thread == 0) secondPass();
  while (const Recording::Range* range = schedule_->nextRange()) {
    taking();
    const double start = threadCpuSeconds();
    write(*range);
    writeSeconds_[static_cast<std::size_t>(thread)].seconds += threadCpuSeconds() - start;
    schedule_->wrote();
  }
}

SearchReport SearchTeam::report() const {
  SearchReport report;
  report.threadsUsed = 1 + helpersUsed_.load();
  report.recorded = recorded_;
  report.ranges = schedule_->ranges();
  for (const Seconds& s : writeSeconds_) report.writeSeconds.push_back(s.seconds);
  if (shared_.recording != nullptr) {
    report.recordBytes = shared_.recording->memory();
    report.recordsSpilled = shared_.recording->spilled();
  }
  return report;
}

void SearchTeam::walk(Handout& handout, Workspace& ws) {
  Part* tail = handout.part;
  const double start = threadCpuSeconds();
  shared_.errors->run([&] {
    if (shared_.stopped()) return;
    Walker walker(shared_, ws, tail, handout.prefix);
    walker.children(handout.cls, handout.begin, handout.end, handout.owner);
  });
  ws.busySeconds += threadCpuSeconds() - start;
  shared_.errors->run([&] { shared_.parts->close(*tail); });
}

void SearchTeam::secondPass() {
  std::vector<Recording::Range> ranges;
  shared_.errors->run([&] {
    Recording* recording = shared_.recording;
    if (recording == nullptr || !writeAfter_ || shared_.stopped()) return;
    // Nothing recorded: the streamed part was all.
    const std::uint64_t bytes = recording->bytes();
    if (bytes == 0) return;
    if (!shared_.out->offsets()->reserve(bytes)) return;
    recorded_ = true;
    const std::uint64_t rangeBytes =
        shared_.tasks.rangeBytes != 0 ? shared_.tasks.rangeBytes
                                      : Recording::rangeBytesFor(bytes, shared_.workspaces.size());
    ranges = recording->ranges(rangeBytes);
  });
  schedule_->openRanges(std::move(ranges));
}

void SearchTeam::write(const Recording::Range& range) {
  OffsetOutput& offsets = *shared_.out->offsets();
  shared_.errors->run([&] {
    Part& region = offsets.region(range.offset, range.bytes);
    shared_.errors->run([&] {
      if (!shared_.stopped())
        Recording::replay(range, shared_.itemOfRank, shared_.sizes, shared_.target, *shared_.out,
                          region);
    });
    offsets.endRegion(region);
  });
}

}  // namespace apriori::mining
