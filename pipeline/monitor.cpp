/*
 * Joins a running job to its surroundings: watch() hands the receiver the signal's stop flag and
 * switches the progress line to the named activity, or hides it when the name is empty.
 */
#include "pipeline/monitor.h"

#include <unistd.h>

#include <chrono>

namespace apriori::pipeline {

// Progress goes to standard error, apart from results on standard output.
RunMonitor::RunMonitor(const std::string& program, bool showProgress,
                       console::ProgressDisplay::Detail detail)
    : display_(program, STDERR_FILENO, showProgress, std::chrono::milliseconds(250),
               std::chrono::seconds(1)),
      detail_(std::move(detail)) {}

RunMonitor::~RunMonitor() { display_.hide(); }

void RunMonitor::watch(mining::ItemsetReceiver* out, const std::string& activity) {
  if (out != nullptr) out->stopWhen(console::StopOnSignal::flag());
  if (activity.empty()) {
    display_.hide();
  } else {
    display_.show(activity, detail_);
  }
}

}  // namespace apriori::pipeline
