/*
 * A thread polls every 10 ms for a received signal; when one has come, it removes the named file
 * and ends the process, otherwise it runs until the destructor sets done_.
 */
#include "distributed/signal_watch.h"

#include <time.h>
#include <unistd.h>

#include "console/signals.h"

namespace apriori::distributed {

SignalWatch::SignalWatch() : thread_([this] { watch(); }) {}

SignalWatch::~SignalWatch() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  thread_.join();
}

void SignalWatch::removeOnSignal(const std::string& path) {
  const std::lock_guard<std::mutex> lock(mutex_);
  path_ = path;
}

void SignalWatch::watch() {
  const timespec step{0, 10'000'000};
  for (;;) {
    nanosleep(&step, nullptr);
    const int signal = console::StopOnSignal::received();
    // Taken before unlink, so that path_ cannot change meanwhile.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (signal != 0) {
      if (!path_.empty()) unlink(path_.c_str());
      console::endAsSignal(signal);
    }
    if (done_) return;
  }
}

}  // namespace apriori::distributed
