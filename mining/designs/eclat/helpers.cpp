#include "mining/designs/eclat/helpers.h"

#include <pthread.h>

#include <algorithm>
#include <new>
#include <system_error>

#include "mining/thread_limit.h"

namespace apriori::mining {

namespace {

// What a helper's share of the search takes beside its stack under an
// address-space limit: its walker's arena, its parts' buffers and records.
constexpr long long kRoomBesideAStack = 16LL << 20;

}  // namespace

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
                     new std::vector<std::unique_ptr<Helper>>(std::move(self.helpers_));
                     self.helpers_.clear();
                     self.busy_ = false;
                     self.wanted_ = 0;
                     self.mutex_.unlock();
                   });
    return made;
  }();
  return *helpers;
}

bool HelperThreads::start(std::function<void(int)> work, int count) {
  const std::lock_guard lock(mutex_);
  if (busy_) return false;
  std::shared_ptr<const Work> shared;
  try {
    shared = std::make_shared<const Work>(std::move(work));
    helpers_.reserve(static_cast<std::size_t>(std::max(count, 0)));
  } catch (const std::bad_alloc&) {
    return false;  // the search goes on alone
  }
  busy_ = true;
  wanted_ = count;
  // Those made before: woken each on its own lock.
  const int made = std::min(count, static_cast<int>(helpers_.size()));
  for (int k = 0; k < made; ++k) {
    Helper& helper = *helpers_[static_cast<std::size_t>(k)];
    {
      const std::lock_guard own(helper.mutex);
      helper.work = shared;
    }
    helper.wake.notify_one();
  }
  // The others made with their work: they start on it as they run. A
  // thread the system refuses (a limit on threads or on the address space),
  // or memory for its state, leaves fewer helpers; so does a stack that
  // would leave the search too little of a limited address space: the
  // threads would be made, and the search would then fail for memory.
  const long long stack = defaultStackBytes();
  try {
    while (static_cast<int>(helpers_.size()) < count) {
      const long long left = addressSpaceLeft();
      if (left >= 0 && left < stack + kRoomBesideAStack) break;
      auto helper = std::make_unique<Helper>();
      helper->work = shared;
      const int index = static_cast<int>(helpers_.size()) + 1;
      Helper& own = *helper;
      helper->thread = std::thread([&own, index] { run(own, index); });
      helpers_.push_back(std::move(helper));  // within the room reserved
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return true;
}

void HelperThreads::finish() {
  const std::lock_guard lock(mutex_);
  // A helper that has not taken its work yet never enters it.
  for (int k = 0; k < std::min(wanted_, static_cast<int>(helpers_.size())); ++k) {
    Helper& helper = *helpers_[static_cast<std::size_t>(k)];
    const std::lock_guard own(helper.mutex);
    helper.work.reset();
  }
  busy_ = false;
  wanted_ = 0;
}

void HelperThreads::run(Helper& helper, int index) {
  for (;;) {
    std::shared_ptr<const Work> work;
    {
      std::unique_lock lock(helper.mutex);
      helper.wake.wait(lock, [&] { return helper.work != nullptr; });
      work = std::move(helper.work);
    }
    (*work)(index);
  }
}

}  // namespace apriori::mining
