// Watches a run while it mines and writes: Ctrl-C (SIGINT) or SIGTERM asks
// the design to stop, so that the run ends cleanly, leaves no partial output
// and says so; a second signal ends the program at once through whatever
// handled the signal before. On a terminal, a run longer than a second shows
// a progress line on standard error, redrawn in place and cleared at the end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "mining/itemset_receiver.h"

class RunMonitor {
 public:
  // `status` gives the progress text ("1,234,567 itemsets, 41 MB"); it is
  // called from the monitor's thread and must be safe there.
  RunMonitor(bool showProgress, std::function<std::string()> status);
  ~RunMonitor();
  RunMonitor(const RunMonitor&) = delete;
  RunMonitor& operator=(const RunMonitor&) = delete;

  // The receiver to stop on a signal (null: none, e.g. between steps).
  void watch(ItemsetReceiver* out);
  // True once a stopping signal arrived.
  static bool interrupted();

 private:
  void loop();
  void draw(bool final);

  bool showProgress_;
  std::function<std::string()> status_;
  std::atomic<ItemsetReceiver*> out_{nullptr};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool drawn_ = false;
  std::thread thread_;
};
