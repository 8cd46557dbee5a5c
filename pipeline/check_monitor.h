// Follows a --check on a terminal with the progress line a mining run shows
// (console/progress_display.h): after a second, "apriori-mine: checking
// out.txt | walking: 1,234 of 323,586 items (0%) | 2.1 s", from what the
// readers and the checker store into a CheckProgress. Signals are left as
// they are: Ctrl-C ends a check at once, as there is nothing to clean up.
#pragma once

#include <string>

#include "check/check_progress.h"
#include "console/progress_display.h"

namespace apriori::pipeline {

class CheckMonitor {
 public:
  // `showProgress`: standard error is a terminal this process speaks on.
  CheckMonitor(const std::string& program, bool showProgress, const std::string& file);
  ~CheckMonitor();
  CheckMonitor(const CheckMonitor&) = delete;
  CheckMonitor& operator=(const CheckMonitor&) = delete;

  check::CheckProgress& progress() { return progress_; }
  // Erases the line, before the verdict is written.
  void hide() { display_.hide(); }

 private:
  check::CheckProgress progress_;
  console::ProgressDisplay display_;
};

}  // namespace apriori::pipeline
