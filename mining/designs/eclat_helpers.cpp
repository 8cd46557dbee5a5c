#include "mining/designs/eclat_helpers.h"

#include <pthread.h>

#include <algorithm>
#include <new>
#include <system_error>

HelperThreads& HelperThreads::shared() {
  // Never destroyed: the threads may still sleep in it when the process ends.
  static HelperThreads* const helpers = [] {
    auto* made = new HelperThreads();
    // A child of fork() has none of the threads, and the lock must not be
    // held by one of them: held across the fork, then the child starts with
    // none (their objects are left alone, never to be destroyed).
    pthread_atfork([] { shared().mutex_.lock(); }, [] { shared().mutex_.unlock(); },
                   [] {
                     HelperThreads& self = shared();
                     new std::vector<std::thread>(std::move(self.threads_));
                     self.threads_.clear();
                     self.busy_ = self.open_ = false;
                     self.wanted_ = 0;
                     self.mutex_.unlock();
                   });
    return made;
  }();
  return *helpers;
}

bool HelperThreads::start(std::function<void(int)> work, int count) {
  std::unique_lock lock(mutex_);
  if (busy_) return false;
  // A thread the system refuses (a limit on threads or on the address
  // space), or memory for its state, leaves fewer helpers.
  try {
    threads_.reserve(static_cast<std::size_t>(std::max(count, 0)));
    while (static_cast<int>(threads_.size()) < count) {
      const int index = static_cast<int>(threads_.size()) + 1;
      threads_.emplace_back([this, index] { run(index); });
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  busy_ = true;
  open_ = true;
  work_ = std::move(work);
  wanted_ = std::min(count, static_cast<int>(threads_.size()));
  ++generation_;
  wake_.notify_all();
  return true;
}

void HelperThreads::finish() {
  std::function<void(int)> done;
  {
    const std::lock_guard lock(mutex_);
    open_ = false;
    busy_ = false;
    done = std::move(work_);
  }
}

void HelperThreads::run(int index) {
  std::uint64_t seen = 0;
  for (;;) {
    std::function<void(int)> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return open_ && generation_ != seen && index <= wanted_; });
      seen = generation_;
      work = work_;
    }
    work(index);
  }
}
