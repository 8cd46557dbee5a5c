// Watches a run while it mines and writes: Ctrl-C (SIGINT) or SIGTERM asks
// the design to stop, so that the run ends cleanly, leaves no partial output
// and says so (console/signals.h); on a terminal, a run longer than a second
// shows a progress line on standard error (console/progress_display.h). No
// thread of its own: the designs poll the signal's flag through the receiver.
#pragma once

#include <string>

#include "console/progress_display.h"
#include "console/signals.h"
#include "mining/itemset_receiver.h"

namespace apriori::pipeline {

class RunMonitor {
 public:
  // `detail` gives the progress text ("41.0 MB written"); it is called on
  // the display's thread and must be safe there.
  RunMonitor(const std::string& program, bool showProgress,
             console::ProgressDisplay::Detail detail);
  ~RunMonitor();
  RunMonitor(const RunMonitor&) = delete;
  RunMonitor& operator=(const RunMonitor&) = delete;

  // The receiver to stop on a signal (null: none), and what is being done.
  void watch(mining::ItemsetReceiver* out, const std::string& activity);
  // The stopping signal that arrived, or 0.
  static int interrupted() { return console::StopOnSignal::received(); }

 private:
  console::StopOnSignal signals_;
  console::ProgressDisplay display_;
  console::ProgressDisplay::Detail detail_;
};

}  // namespace apriori::pipeline
