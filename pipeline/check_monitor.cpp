/*
 * Shows a check's progress counters on a terminal line from construction until hidden or
 * destroyed.
 */
#include "pipeline/check_monitor.h"

#include <unistd.h>

#include <chrono>

namespace apriori::pipeline {

CheckMonitor::CheckMonitor(const std::string& program, bool showProgress, const std::string& file)
    : display_(program, STDERR_FILENO, showProgress, std::chrono::milliseconds(250),
               std::chrono::seconds(1)) {
  // The callback reads progress_ through this, so the monitor must not move while shown.
  display_.show("checking " + file, [this] { return progress_.detail(); });
}

CheckMonitor::~CheckMonitor() { display_.hide(); }

}  // namespace apriori::pipeline
