#include "pipeline/monitor.h"

#include <unistd.h>

#include <chrono>

RunMonitor::RunMonitor(const std::string& program, bool showProgress,
                       ProgressDisplay::Detail detail)
    : display_(program, STDERR_FILENO, showProgress, std::chrono::milliseconds(250),
               std::chrono::seconds(1)),
      detail_(std::move(detail)) {
  thread_ = std::thread([this] { loop(); });
}

RunMonitor::~RunMonitor() {
  {
    const std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  thread_.join();
  display_.hide();
}

void RunMonitor::watch(ItemsetReceiver* out, const std::string& activity) {
  out_.store(out);
  if (out != nullptr && interrupted() != 0) out->requestStop();
  if (activity.empty()) {
    display_.hide();
  } else {
    display_.show(activity, detail_);
  }
}

void RunMonitor::loop() {
  // A signal handler may only set a flag; this thread turns it into a stop.
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; })) {
    if (interrupted() == 0) continue;
    if (ItemsetReceiver* out = out_.load()) out->requestStop();
  }
}
